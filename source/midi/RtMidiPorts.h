// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "RtMidiErrorTrap.h"
#include "midi/MidiSystem.h"

#include <chrono>
#include <rtmidi/RtMidi.h>
#include <vector>

// How the MIDI ports meet RtMidi, on the systems where they are RtMidi port objects.
namespace tesseler::rtmidi {

// RtMidi's name of the system.
RtMidi::Api toRtMidi(MidiSystem::Api api);
MidiSystem::Api fromRtMidi(RtMidi::Api api);

// How often, and how far apart, a port object whose JACK client was refused lists its ports
// again (RtMidi serves JACK only where the MidiSystem leaves the choice to it).
constexpr int connectRetries = 3;
constexpr std::chrono::milliseconds connectRetryDelay{40};

// RtMidi port numbers of the listed devices, in RtMidi's order: device index k is the k-th entry.
// `errors` must be installed on `midi`: a JACK server that refused the client is asked again.
std::vector<unsigned int> devicePorts(RtMidi& midi, RtMidiErrorTrap& errors);

} // namespace tesseler::rtmidi
