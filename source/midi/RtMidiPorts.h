// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "RtMidiErrorTrap.h"
#include "firmware/MidiPortId.h"
#include "midi/MidiSystem.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <rtmidi/RtMidi.h>
#include <string>
#include <string_view>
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

// One device port as a port object lists it: RtMidi's number for it, its position among the
// device ports (the device index), RtMidi's name, and the device and identity read from that name.
struct ListedPort {
    unsigned int number = 0;
    std::size_t index = 0;
    std::string name;
    std::string device;
    MidiPortId id;
};

// The device ports `midi` lists now, in index order, their identities read at once (portIds).
// `api` is the system `midi` took (its getCurrentApi), `errors` installed on it.
std::vector<ListedPort> listPorts(RtMidi& midi, MidiSystem::Api api, RtMidiErrorTrap& errors);
// The one of them that is the port of that identity now; nothing when no port has the address, or
// one of another holder has it.
std::optional<ListedPort> findListed(RtMidi& midi, MidiSystem::Api api, RtMidiErrorTrap& errors,
                                     const MidiPortId& id);
// After openPort(number): whether the port RtMidi opened is still the one of that identity.
// RtMidi opens by its own number, which it looks up again, and a device may have come or gone
// since the listing.
bool openedAs(RtMidi& midi, MidiSystem::Api api, unsigned int number, const MidiPortId& id);

// The identity of the port RtMidi lists under `name`. RtMidi's ALSA names end in the
// sequencer's address, "Tavrin:Tavrin MIDI 1 20:0": that address, held by the client and port
// named before it (a client number is given again to the next client once one leaves). On other
// systems the name is both.
MidiPortId portId(std::string_view name, MidiSystem::Api api);

// The identities of the ports RtMidi lists under `names`, read at once. On ALSA each holder also
// says which life of its sequencer client holds the address: a client number and its names are
// given again to the next client of that name (a keyboard unplugged and another of its model
// plugged in its place), a USB device's bus and device numbers and a process are not.
std::vector<MidiPortId> portIds(const std::vector<std::string>& names, MidiSystem::Api api);

// Which of the listed ports is the port of that identity now: its index; nothing when no port
// has the address, or one of another holder has it.
std::optional<std::size_t> findPort(const std::vector<MidiPortId>& listed, const MidiPortId& id);
// The same for names, each read as portId reads it.
std::optional<std::size_t> findPort(const std::vector<std::string>& names, const MidiPortId& id,
                                    MidiSystem::Api api);

} // namespace tesseler::rtmidi
