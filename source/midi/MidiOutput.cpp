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
    open(own, deviceIndex);
}

MidiOutput::MidiOutput(MidiSystem& midi, std::uint32_t deviceIndex) {
    open(midi, deviceIndex);
}

MidiOutput::~MidiOutput() {
    jackPort_.reset(); // waits until the device has had what was sent
    if (port_)
        port_->closePort();
}

void MidiOutput::open(MidiSystem& midi, std::uint32_t deviceIndex) {
    trace_ = midi.trace();
    if (midi.api() == MidiSystem::Api::jack)
        openJack(midi, deviceIndex);
    else
        openRtMidi(midi.api(), deviceIndex);
    if (trace_ && !isOpen())
        trace_->note("MIDI output " + std::to_string(deviceIndex) + " could not be opened");
}

void MidiOutput::traceOpening(std::uint32_t deviceIndex, const std::string& device,
                              const std::string& port) {
    if (!trace_)
        return;
    traceName_ = std::make_shared<const std::string>(device);
    trace_->note("opening MIDI output " + std::to_string(deviceIndex) + ": " + device + " (" +
                 port + ")");
}

void MidiOutput::openJack(MidiSystem& midi, std::uint32_t deviceIndex) {
    const auto client = midi.jackClient();
    const auto destinations =
        client ? client->deviceInputs() : std::vector<JackClient::DevicePort>{};
    if (deviceIndex >= destinations.size())
        return;
    traceOpening(deviceIndex, destinations[deviceIndex].device, destinations[deviceIndex].port);
    jackPort_ = client->openOutput(destinations[deviceIndex].port);
    if (!jackPort_)
        return;
    jackPort_->awaitLive(JackClient::Clock::now() + connectionLimit);
}

void MidiOutput::openRtMidi(MidiSystem::Api api, std::uint32_t deviceIndex) {
    try {
        auto port =
            std::make_unique<RtMidiOut>(rtmidi::toRtMidi(api), std::string{MidiSystem::clientName});
        errors_ = std::make_unique<RtMidiErrorTrap>();
        errors_->install(*port);
        const auto ports = rtmidi::devicePorts(*port, *errors_);
        if (deviceIndex >= ports.size())
            return;
        if (trace_) {
            const std::string name = port->getPortName(ports[deviceIndex]);
            traceOpening(deviceIndex, MidiSystem::deviceName(name, api), name);
        }
        port->openPort(ports[deviceIndex], "output");
        if (errors_->takeFailure())
            return;
        port_ = std::move(port);
    } catch (const RtMidiError&) {
        // Stays closed, as the contract says: sends do nothing.
    }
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
    if (midi.api() == MidiSystem::Api::jack) {
        if (const auto client = midi.jackClient())
            for (const auto& port : client->deviceInputs())
                names.push_back(port.device);
        return names;
    }
    try {
        RtMidiErrorTrap errors;
        auto rtMidi = std::make_unique<RtMidiOut>(rtmidi::toRtMidi(midi.api()),
                                                  std::string{MidiSystem::clientName});
        errors.install(*rtMidi);
        for (const auto port : rtmidi::devicePorts(*rtMidi, errors))
            names.push_back(MidiSystem::deviceName(rtMidi->getPortName(port),
                                                   rtmidi::fromRtMidi(rtMidi->getCurrentApi())));
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

} // namespace tesseler
