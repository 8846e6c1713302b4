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

} // namespace

MidiInput::PortGone::PortGone() : MidiInOpenFailure(RtMidiError::INVALID_PARAMETER) {}

MidiInput::MidiInput(MidiInputListener* listener, std::uint32_t deviceIndex)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()),
      sysex_(std::make_unique<SysexStream>()) {
    MidiSystem own; // the port keeps what it needs of it
    const auto ports = devicePorts(own);
    if (deviceIndex >= ports.size())
        throw MidiInOpenFailure(RtMidiError::INVALID_PARAMETER);
    open(own, ports[deviceIndex].id);
}

MidiInput::MidiInput(MidiSystem& midi, MidiInputListener* listener, std::uint32_t deviceIndex)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()),
      sysex_(std::make_unique<SysexStream>()) {
    const auto ports = devicePorts(midi);
    if (deviceIndex >= ports.size())
        throw MidiInOpenFailure(RtMidiError::INVALID_PARAMETER);
    open(midi, ports[deviceIndex].id);
}

MidiInput::MidiInput(MidiSystem& midi, MidiInputListener* listener, const MidiPortId& port)
    : listener_(listener), openedAt_(std::chrono::steady_clock::now()),
      sysex_(std::make_unique<SysexStream>()) {
    open(midi, port);
}

MidiInput::~MidiInput() {
    close();
}

void MidiInput::close() {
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

void MidiInput::open(MidiSystem& midi, const MidiPortId& port) {
    trace_ = midi.trace();
    if (port.empty())
        throw PortGone{};
    if (midi.api() == MidiSystem::Api::jack)
        openJack(midi, port);
    else
        openRtMidi(midi.api(), port);
}

void MidiInput::traceOpening(std::uint32_t deviceIndex, const std::string& device,
                             const std::string& port) {
    if (!trace_)
        return;
    traceName_ = std::make_shared<const std::string>(device);
    trace_->note("opening MIDI input " + std::to_string(deviceIndex) + ": " + device + " (" + port +
                 ")");
}

void MidiInput::openJack(MidiSystem& midi, const MidiPortId& port) {
    const auto client = midi.jackClient();
    const auto sources = client ? client->deviceOutputs() : std::vector<JackClient::DevicePort>{};
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& listed) {
        return listed.port == port.address;
    });
    if (source == sources.end() || source->uuid != port.holder)
        throw PortGone{};
    // Before the port can deliver anything: the process thread reads the trace's name.
    traceOpening(static_cast<std::uint32_t>(source - sources.begin()), source->device,
                 source->port);
    jackPort_ = client->openInput(port.address,
                                  [this](std::span<const std::uint8_t> event) { deliver(event); });
    if (!jackPort_) {
        // The connection is made by name: none means no port of that name now.
        if (client->portUuid(port.address) != port.holder)
            throw PortGone{};
        throw MidiInOpenFailure(RtMidiError::DRIVER_ERROR);
    }
    // A port registered anew under the name between the listing and the connection is another
    // device's: the name then carries another UUID, or this port is no longer connected to it.
    const bool live = jackPort_->awaitLive(JackClient::Clock::now() + connectionLimit);
    if (client->portUuid(port.address) != port.holder ||
        (live && !jackPort_->isConnectedTo(port.address))) {
        close();
        throw PortGone{};
    }
}

void MidiInput::openRtMidi(MidiSystem::Api chosen, const MidiPortId& wanted) {
    try {
        port_ = std::make_unique<RtMidiIn>(rtmidi::toRtMidi(chosen),
                                           std::string{MidiSystem::clientName});
    } catch (const RtMidiError& e) {
        throw MidiInOpenFailure(e.getType());
    }
    // The system RtMidi took, which the listing named the ports after.
    const auto api = rtmidi::fromRtMidi(port_->getCurrentApi());
    errors_ = std::make_unique<RtMidiErrorTrap>();
    errors_->install(*port_);
    const auto listed = rtmidi::findListed(*port_, api, *errors_, wanted);
    if (!listed) {
        close();
        throw PortGone{};
    }
    // Sysex is dropped unless asked for before the port opens; timing and sensing never matter.
    port_->ignoreTypes(false, true, true);
    traceOpening(static_cast<std::uint32_t>(listed->index), listed->device, listed->name);
    port_->setCallback(&MidiInput::received, this);
    port_->openPort(listed->number, "input");
    if (const auto failure = errors_->takeFailure()) {
        close();
        throw MidiInOpenFailure(*failure);
    }
    if (!rtmidi::openedAs(*port_, api, listed->number, wanted)) {
        close();
        throw PortGone{};
    }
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
