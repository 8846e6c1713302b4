// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiOutput.h"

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

void MidiOutput::openRtMidi(MidiSystem::Api chosen, const MidiPortId& wanted) {
    try {
        auto port = std::make_unique<RtMidiOut>(rtmidi::toRtMidi(chosen),
                                                std::string{MidiSystem::clientName});
        const auto api = rtmidi::fromRtMidi(port->getCurrentApi());
        errors_ = std::make_unique<RtMidiErrorTrap>();
        errors_->install(*port);
        const auto ports = rtmidi::devicePorts(*port, *errors_);
        std::vector<std::string> names;
        names.reserve(ports.size());
        for (const auto number : ports)
            names.push_back(port->getPortName(number));
        const auto index = rtmidi::findPort(rtmidi::portIds(names, api), wanted);
        if (!index)
            return;
        const unsigned int number = ports[*index];
        traceOpening(static_cast<std::uint32_t>(*index), MidiSystem::deviceName(names[*index], api),
                     names[*index]);
        port->openPort(number, "output");
        if (errors_->takeFailure())
            return;
        // RtMidi opens by its own number, which it looks up again: the port under that number
        // now must still be the one asked for.
        if (rtmidi::portIds({port->getPortName(number)}, api).front() != wanted) {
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

std::uint32_t MidiOutput::deviceCount() {
    return static_cast<std::uint32_t>(deviceNames().size());
}

std::uint32_t MidiOutput::deviceCount(MidiSystem& midi) {
    return static_cast<std::uint32_t>(deviceNames(midi).size());
}

std::string MidiOutput::deviceName(std::uint32_t deviceIndex) {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceName(own, deviceIndex);
}

std::string MidiOutput::deviceName(MidiSystem& midi, std::uint32_t deviceIndex) {
    auto names = deviceNames(midi);
    return deviceIndex < names.size() ? std::move(names[deviceIndex]) : std::string{};
}

std::vector<std::string> MidiOutput::deviceNames() {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceNames(own);
}

std::vector<std::string> MidiOutput::deviceNames(MidiSystem& midi) {
    std::vector<std::string> names;
    for (auto& port : devicePorts(midi))
        names.push_back(std::move(port.device));
    return names;
}

std::vector<MidiPort> MidiOutput::devicePorts(MidiSystem& midi) {
    std::vector<MidiPort> ports;
    if (midi.api() == MidiSystem::Api::jack) {
        if (const auto client = midi.jackClient())
            for (auto& port : client->deviceInputs())
                ports.push_back({std::move(port.device), {std::move(port.port), port.uuid}});
        return ports;
    }
    try {
        RtMidiErrorTrap errors;
        auto rtMidi = std::make_unique<RtMidiOut>(rtmidi::toRtMidi(midi.api()),
                                                  std::string{MidiSystem::clientName});
        errors.install(*rtMidi);
        const auto api = rtmidi::fromRtMidi(rtMidi->getCurrentApi());
        std::vector<std::string> names;
        for (const auto number : rtmidi::devicePorts(*rtMidi, errors))
            names.push_back(rtMidi->getPortName(number));
        const auto ids = rtmidi::portIds(names, api);
        for (std::size_t k = 0; k < names.size(); ++k)
            ports.push_back({MidiSystem::deviceName(names[k], api), ids[k]});
    } catch (const RtMidiError&) {
        ports.clear();
    }
    return ports;
}

} // namespace tesseler
