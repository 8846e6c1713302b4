// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RtMidiPorts.h"

#include <string>
#include <thread>

namespace tesseler::rtmidi {

RtMidi::Api toRtMidi(MidiSystem::Api api) {
    switch (api) {
    case MidiSystem::Api::alsa:
        return RtMidi::LINUX_ALSA;
    case MidiSystem::Api::jack:
        return RtMidi::UNIX_JACK;
    case MidiSystem::Api::other:
        break;
    }
    return RtMidi::UNSPECIFIED;
}

MidiSystem::Api fromRtMidi(RtMidi::Api api) {
    switch (api) {
    case RtMidi::LINUX_ALSA:
        return MidiSystem::Api::alsa;
    case RtMidi::UNIX_JACK:
        return MidiSystem::Api::jack;
    default:
        return MidiSystem::Api::other;
    }
}

std::vector<unsigned int> devicePorts(RtMidi& midi, RtMidiErrorTrap& errors) {
    std::vector<unsigned int> ports;
    unsigned int count = midi.getPortCount();
    // A JACK server now and then refuses a new client while it still tidies up after one that
    // just left. RtMidi connects again on every port query, so ask a few more times.
    for (int retry = 0; retry < connectRetries && errors.takeServerUnreachable(); ++retry) {
        std::this_thread::sleep_for(connectRetryDelay);
        count = midi.getPortCount();
    }
    for (unsigned int i = 0; i < count; ++i) {
        const std::string name = midi.getPortName(i);
        if (MidiSystem::isDevicePort(name))
            ports.push_back(i);
    }
    return ports;
}

} // namespace tesseler::rtmidi
