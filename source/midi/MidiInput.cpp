// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiInput.h"

#include "JackClient.h"
#include "JackPort.h"
#include "RtMidiPorts.h"
#include "SysexStream.h"
#include "midi/MidiTrace.h"

#include <algorithm>
#include <rtmidi/RtMidi.h>

namespace tesseler {

namespace {

// How long an open waits for its connection to carry data. Only a stalled server takes this long;
// the port is kept all the same, as data flows once the server goes on.
constexpr std::chrono::seconds connectionLimit{5};

// A port object used only to list devices; it opens no port.
std::unique_ptr<RtMidiIn> lister(MidiSystem::Api api, RtMidiErrorTrap& errors) {
    auto midi =
        std::make_unique<RtMidiIn>(rtmidi::toRtMidi(api), std::string{MidiSystem::clientName});
    errors.install(*midi);
    return midi;
}

} // namespace

MidiInput::MidiInput(MidiInputListener* listener, std::uint32_t deviceIndex)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()),
      sysex_(std::make_unique<SysexStream>()) {
    MidiSystem own; // the port keeps what it needs of it
    open(own, deviceIndex);
}

MidiInput::MidiInput(MidiSystem& midi, MidiInputListener* listener, std::uint32_t deviceIndex)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()),
      sysex_(std::make_unique<SysexStream>()) {
    open(midi, deviceIndex);
}

MidiInput::~MidiInput() {
    // Out of the process cycle before anything it delivers to goes.
    jackPort_.reset();
    if (port_) {
        // RtMidi's ALSA input joins its input thread in closePort, so no callback runs after it.
        // cancelCallback is not called: it clears the callback before its in-use flag, which
        // races with any thread that may still call it, and after closePort none can.
        port_->closePort();
        port_.reset();
    }
}

void MidiInput::open(MidiSystem& midi, std::uint32_t deviceIndex) {
    trace_ = midi.trace();
    if (midi.api() == MidiSystem::Api::jack)
        openJack(midi, deviceIndex);
    else
        openRtMidi(midi.api(), deviceIndex);
}

void MidiInput::traceOpening(std::uint32_t deviceIndex, const std::string& device,
                             const std::string& port) {
    if (!trace_)
        return;
    traceName_ = std::make_shared<const std::string>(device);
    trace_->note("opening MIDI input " + std::to_string(deviceIndex) + ": " + device + " (" + port +
                 ")");
}

void MidiInput::openJack(MidiSystem& midi, std::uint32_t deviceIndex) {
    const auto client = midi.jackClient();
    const auto sources = client ? client->deviceOutputs() : std::vector<JackClient::DevicePort>{};
    if (deviceIndex >= sources.size())
        throw MidiInOpenFailure(RtMidiError::INVALID_PARAMETER);
    // Before the port can deliver anything: the process thread reads the trace's name.
    traceOpening(deviceIndex, sources[deviceIndex].device, sources[deviceIndex].port);
    jackPort_ = client->openInput(sources[deviceIndex].port,
                                  [this](std::span<const std::uint8_t> event) { deliver(event); });
    if (!jackPort_)
        throw MidiInOpenFailure(RtMidiError::DRIVER_ERROR);
    jackPort_->awaitLive(JackClient::Clock::now() + connectionLimit);
}

void MidiInput::openRtMidi(MidiSystem::Api api, std::uint32_t deviceIndex) {
    try {
        port_ =
            std::make_unique<RtMidiIn>(rtmidi::toRtMidi(api), std::string{MidiSystem::clientName});
    } catch (const RtMidiError& e) {
        throw MidiInOpenFailure(e.getType());
    }
    errors_ = std::make_unique<RtMidiErrorTrap>();
    errors_->install(*port_);
    const auto ports = rtmidi::devicePorts(*port_, *errors_);
    if (deviceIndex >= ports.size())
        throw MidiInOpenFailure(RtMidiError::INVALID_PARAMETER);
    // Sysex is dropped unless asked for before the port opens; timing and sensing never matter.
    port_->ignoreTypes(false, true, true);
    if (trace_) {
        const std::string name = port_->getPortName(ports[deviceIndex]);
        traceOpening(deviceIndex, MidiSystem::deviceName(name, api), name);
    }
    port_->setCallback(&MidiInput::received, this);
    port_->openPort(ports[deviceIndex], "input");
    if (const auto failure = errors_->takeFailure())
        throw MidiInOpenFailure(*failure);
}

std::uint32_t MidiInput::deviceCount() {
    return static_cast<std::uint32_t>(deviceNames().size());
}

std::uint32_t MidiInput::deviceCount(MidiSystem& midi) {
    return static_cast<std::uint32_t>(deviceNames(midi).size());
}

std::string MidiInput::deviceName(std::uint32_t deviceIndex) {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceName(own, deviceIndex);
}

std::string MidiInput::deviceName(MidiSystem& midi, std::uint32_t deviceIndex) {
    auto names = deviceNames(midi);
    return deviceIndex < names.size() ? std::move(names[deviceIndex]) : std::string{};
}

std::vector<std::string> MidiInput::deviceNames() {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceNames(own);
}

std::vector<std::string> MidiInput::deviceNames(MidiSystem& midi) {
    std::vector<std::string> names;
    if (midi.api() == MidiSystem::Api::jack) {
        if (const auto client = midi.jackClient())
            for (const auto& port : client->deviceOutputs())
                names.push_back(port.device);
        return names;
    }
    try {
        RtMidiErrorTrap errors;
        const auto rtMidi = lister(midi.api(), errors);
        for (const auto port : rtmidi::devicePorts(*rtMidi, errors))
            names.push_back(MidiSystem::deviceName(rtMidi->getPortName(port),
                                                   rtmidi::fromRtMidi(rtMidi->getCurrentApi())));
    } catch (const RtMidiError&) {
        names.clear(); // no MIDI system: no devices
    }
    return names;
}

void MidiInput::received(double /*deltaSeconds*/, std::vector<unsigned char>* message, void* self) {
    if (message != nullptr && !message->empty())
        static_cast<MidiInput*>(self)->deliver(*message);
}

void MidiInput::deliver(std::span<const std::uint8_t> message) {
    // Clock and active sensing would drown the rest, as RtMidi's ports never pass them on.
    if (trace_ && !(message.size() == 1 && message.front() >= 0xF8))
        trace_->received(traceName_, message);
    if (!sysex_->accept(message))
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
