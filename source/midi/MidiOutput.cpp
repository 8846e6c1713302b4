// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiOutput.h"

#include "AlsaSequencerOutput.h"
#include "JackClient.h"
#include "JackPort.h"
#include "RtMidiPorts.h"
#include "midi/MidiTrace.h"

#include <algorithm>
#include <rtmidi/RtMidi.h>

namespace tesseler {

namespace {

// How long an open waits for its connection to carry data. Only a stalled server takes this long;
// the port is kept all the same, and what it sends goes out once the server goes on.
constexpr std::chrono::seconds connectionLimit{5};

static_assert(AlsaSequencerOutput::maxEventLength == MidiOutput::maxMessageLength);

} // namespace

MidiOutput::MidiOutput(std::uint32_t deviceIndex) {
    MidiSystem own; // the port keeps what it needs of it
    openIndex(own, deviceIndex);
}

MidiOutput::MidiOutput(MidiSystem& midi, std::uint32_t deviceIndex) {
    openIndex(midi, deviceIndex);
}

MidiOutput::MidiOutput(MidiSystem& midi, const MidiPortId& port) {
    open(midi, port);
}

MidiOutput::~MidiOutput() {
    jackPort_.reset(); // waits until the device has had what was sent
    if (port_)
        port_->closePort();
}

void MidiOutput::openIndex(MidiSystem& midi, std::uint32_t deviceIndex) {
    const auto ports = devicePorts(midi);
    if (deviceIndex < ports.size()) {
        open(midi, ports[deviceIndex].id);
    } else {
        trace_ = midi.trace();
        if (trace_)
            trace_->note("MIDI output " + std::to_string(deviceIndex) + " could not be opened");
    }
}

void MidiOutput::open(MidiSystem& midi, const MidiPortId& port) {
    trace_ = midi.trace();
    if (!port.empty()) {
        if (midi.api() == MidiSystem::Api::jack)
            openJack(midi, port);
        else if (midi.api() == MidiSystem::Api::alsa)
            openAlsa(port);
        else
            openRtMidi(midi.api(), port);
    }
    if (trace_ && !isOpen())
        trace_->note("MIDI output " + port.address + " could not be opened");
}

void MidiOutput::traceOpening(std::uint32_t deviceIndex, const std::string& device,
                              const std::string& port) {
    if (!trace_)
        return;
    traceName_ = std::make_shared<const std::string>(device);
    trace_->note("opening MIDI output " + std::to_string(deviceIndex) + ": " + device + " (" +
                 port + ")");
}

void MidiOutput::openJack(MidiSystem& midi, const MidiPortId& port) {
    const auto client = midi.jackClient();
    const auto destinations =
        client ? client->deviceInputs() : std::vector<JackClient::DevicePort>{};
    const auto destination =
        std::find_if(destinations.begin(), destinations.end(),
                     [&](const auto& listed) { return listed.port == port.address; });
    if (destination == destinations.end() || destination->uuid != port.holder)
        return;
    traceOpening(static_cast<std::uint32_t>(destination - destinations.begin()),
                 destination->device, destination->port);
    jackPort_ = client->openOutput(port.address);
    if (!jackPort_)
        return;
    // A port registered anew under the name between the listing and the connection is another
    // device's: nothing may go to it.
    const bool live = jackPort_->awaitLive(JackClient::Clock::now() + connectionLimit);
    if (client->portUuid(port.address) != port.holder ||
        (live && !jackPort_->isConnectedTo(port.address)))
        jackPort_.reset();
}

void MidiOutput::openAlsa(const MidiPortId& wanted) {
    try {
        RtMidiErrorTrap errors; // outlives the lister, which reports to it
        // RtMidi lists the ports, as for every other port of the program; the sending is ours.
        RtMidiOut lister{RtMidi::LINUX_ALSA, std::string{MidiSystem::clientName}};
        errors.install(lister);
        if (rtmidi::fromRtMidi(lister.getCurrentApi()) != MidiSystem::Api::alsa)
            return;
        const auto listed = rtmidi::findListed(lister, MidiSystem::Api::alsa, errors, wanted);
        if (!listed)
            return;
        traceOpening(static_cast<std::uint32_t>(listed->index), listed->device, listed->name);
        auto port = AlsaSequencerOutput::connect(wanted.address);
        // The address may have changed hands since the listing: nothing may go to another.
        if (!port || !port->connected() ||
            rtmidi::portIds({port->destinationName()}, MidiSystem::Api::alsa).front() != wanted)
            return;
        alsaPort_ = std::move(port);
    } catch (const RtMidiError&) {
        // Stays closed, as the contract says: sends do nothing.
    }
}

void MidiOutput::openRtMidi(MidiSystem::Api chosen, const MidiPortId& wanted) {
    try {
        auto port = std::make_unique<RtMidiOut>(rtmidi::toRtMidi(chosen),
                                                std::string{MidiSystem::clientName});
        const auto api = rtmidi::fromRtMidi(port->getCurrentApi());
        errors_ = std::make_unique<RtMidiErrorTrap>();
        errors_->install(*port);
        const auto listed = rtmidi::findListed(*port, api, *errors_, wanted);
        if (!listed)
            return;
        traceOpening(static_cast<std::uint32_t>(listed->index), listed->device, listed->name);
        port->openPort(listed->number, "output");
        if (errors_->takeFailure())
            return;
        if (!rtmidi::openedAs(*port, api, listed->number, wanted)) {
            port->closePort();
            return;
        }
        port_ = std::move(port);
    } catch (const RtMidiError&) {
        // Stays closed, as the contract says: sends do nothing.
    }
}

void MidiOutput::holdMessages() {
    if (jackPort_)
        jackPort_->hold();
}

void MidiOutput::releaseMessages() {
    if (jackPort_)
        jackPort_->release();
}

void MidiOutput::sendLongMessage(const std::uint8_t* data, std::uint32_t length) {
    if (!isOpen() || data == nullptr || length == 0)
        return;
    if (trace_)
        trace_->sent(traceName_, {data, length});
    if (alsaPort_) {
        // Split, where it must be, into events no longer than maxMessageLength.
        alsaPort_->send({data, length});
        return;
    }
    for (std::uint32_t done = 0; done < length;) {
        const auto chunk = std::min<std::uint32_t>(maxMessageLength, length - done);
        if (jackPort_) {
            if (!jackPort_->send({data + done, chunk}))
                return;
        } else {
            port_->sendMessage(data + done, chunk);
            if (errors_->takeFailure())
                return;
        }
        done += chunk;
    }
}

} // namespace tesseler
