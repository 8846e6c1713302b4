#include "MidiInput.h"

#include <algorithm>
#include <rtmidi/RtMidi.h>

namespace tesseler {

namespace {

// A port object used only to list devices; it opens no port.
std::unique_ptr<RtMidiIn> lister(MidiSystem::ErrorTrap& errors) {
    auto midi = std::make_unique<RtMidiIn>(MidiSystem::api(), std::string{MidiSystem::clientName});
    errors.install(*midi);
    return midi;
}

} // namespace

MidiInput::MidiInput(MidiInputListener* listener, std::uint32_t deviceIndex)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()) {
    try {
        port_ = std::make_unique<RtMidiIn>(MidiSystem::api(), std::string{MidiSystem::clientName});
    } catch (const RtMidiError& e) {
        throw MidiInOpenFailure(e.getType());
    }
    errors_.install(*port_);
    const auto ports = MidiSystem::devicePorts(*port_, errors_);
    if (deviceIndex >= ports.size())
        throw MidiInOpenFailure(RtMidiError::INVALID_PARAMETER);
    // Sysex is dropped unless asked for before the port opens; timing and sensing never matter.
    port_->ignoreTypes(false, true, true);
    port_->setCallback(&MidiInput::received, this);
    port_->openPort(ports[deviceIndex], "input");
    if (const auto failure = errors_.takeFailure())
        throw MidiInOpenFailure(*failure);
}

MidiInput::~MidiInput() {
    if (port_) {
        port_->closePort();
        port_->cancelCallback();
        port_.reset(); // closes the client; no callback runs after this
    }
}

std::uint32_t MidiInput::deviceCount() {
    return static_cast<std::uint32_t>(deviceNames().size());
}

std::string MidiInput::deviceName(std::uint32_t deviceIndex) {
    auto names = deviceNames();
    return deviceIndex < names.size() ? std::move(names[deviceIndex]) : std::string{};
}

std::vector<std::string> MidiInput::deviceNames() {
    std::vector<std::string> names;
    try {
        MidiSystem::ErrorTrap errors;
        const auto midi = lister(errors);
        for (const auto port : MidiSystem::devicePorts(*midi, errors))
            names.push_back(MidiSystem::deviceName(midi->getPortName(port), midi->getCurrentApi()));
    } catch (const RtMidiError&) {
        names.clear(); // no MIDI system: no devices
    }
    return names;
}

void MidiInput::received(double /*deltaSeconds*/, std::vector<unsigned char>* message, void* self) {
    if (message != nullptr && !message->empty())
        static_cast<MidiInput*>(self)->deliver(*message);
}

void MidiInput::deliver(const std::vector<unsigned char>& message) {
    if (!sysex_.accept(message))
        return;
    if (listener_ == nullptr)
        return;
    const auto timestamp =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - openedAt_)
                                       .count());
    for (std::size_t done = 0; done < message.size(); done += bufferSize) {
        const auto length = std::min(bufferSize, message.size() - done);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(done), length, buffer_.begin());
        listener_->onMidiInput(buffer_.data(), static_cast<std::uint32_t>(length), timestamp);
        std::fill_n(buffer_.begin(), length, std::uint8_t{0});
    }
}

} // namespace tesseler
