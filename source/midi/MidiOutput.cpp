#include "MidiOutput.h"

#include <algorithm>
#include <rtmidi/RtMidi.h>
#include <thread>

namespace tesseler {

MidiOutput::MidiOutput(std::uint32_t deviceIndex) {
    try {
        auto port =
            std::make_unique<RtMidiOut>(MidiSystem::api(), std::string{MidiSystem::clientName});
        errors_.install(*port);
        const auto ports = MidiSystem::devicePorts(*port, errors_);
        if (deviceIndex >= ports.size())
            return;
        port->openPort(ports[deviceIndex], "output");
        if (errors_.takeFailure())
            return;
        port_ = std::move(port);
    } catch (const RtMidiError&) {
        // Stays closed, as the contract says: sends do nothing.
    }
}

MidiOutput::~MidiOutput() {
    if (!port_)
        return;
    if (lastSend_ && port_->getCurrentApi() == RtMidi::UNIX_JACK)
        std::this_thread::sleep_until(*lastSend_ + drainTime);
    port_->closePort();
}

void MidiOutput::sendLongMessage(const std::uint8_t* data, std::uint32_t length) {
    if (!port_ || data == nullptr || length == 0)
        return;
    for (std::uint32_t done = 0; done < length;) {
        const auto chunk = std::min<std::uint32_t>(maxMessageLength, length - done);
        port_->sendMessage(data + done, chunk);
        lastSend_ = std::chrono::steady_clock::now();
        if (errors_.takeFailure())
            return;
        done += chunk;
    }
}

std::uint32_t MidiOutput::deviceCount() {
    return static_cast<std::uint32_t>(deviceNames().size());
}

std::string MidiOutput::deviceName(std::uint32_t deviceIndex) {
    auto names = deviceNames();
    return deviceIndex < names.size() ? std::move(names[deviceIndex]) : std::string{};
}

std::vector<std::string> MidiOutput::deviceNames() {
    std::vector<std::string> names;
    try {
        MidiSystem::ErrorTrap errors;
        auto midi =
            std::make_unique<RtMidiOut>(MidiSystem::api(), std::string{MidiSystem::clientName});
        errors.install(*midi);
        for (const auto port : MidiSystem::devicePorts(*midi, errors))
            names.push_back(MidiSystem::deviceName(midi->getPortName(port), midi->getCurrentApi()));
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

} // namespace tesseler
