// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RtMidiPorts.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

using Api = MidiSystem::Api;

// RtMidi's ALSA names end in the sequencer's address: that address finds the port, and the
// client's and port's names before it tell whether the port there now is the one listed.
TEST(RtMidiPortId, AlsaNamesGiveTheAddressAndItsHolder) {
    const struct {
        const char* name;
        MidiPortId id;
    } cases[] = {
        {"Tavrin:Tavrin MIDI 1 20:0", {"20:0", "Tavrin:Tavrin MIDI 1"}},
        {"Midi Through:Midi Through Port-0 14:0", {"14:0", "Midi Through:Midi Through Port-0"}},
        {"Olvane:Olvane MIDI 2 24:1", {"24:1", "Olvane:Olvane MIDI 2"}},
        {"VMPK Output:out 128:0", {"128:0", "VMPK Output:out"}},
        // Client names with spaces and colons of their own keep the address at the end.
        {"Bench: Keys 2:MIDI 1 130:2", {"130:2", "Bench: Keys 2:MIDI 1"}},
        // No address at the end: the whole name is both.
        {"Tavrin:Tavrin MIDI 1", {"Tavrin:Tavrin MIDI 1", "Tavrin:Tavrin MIDI 1"}},
        {"Tavrin 20:x", {"Tavrin 20:x", "Tavrin 20:x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtmidi::portId(c.name, Api::alsa), c.id);
    }
    EXPECT_EQ(rtmidi::portId("Tavrin:Tavrin MIDI 1 20:0", Api::other),
              (MidiPortId{"Tavrin:Tavrin MIDI 1 20:0", "Tavrin:Tavrin MIDI 1 20:0"}));
}

// The listing as the sequencer shows it when the port is opened, after the keyboard was chosen
// at "Tavrin:Tavrin MIDI 1 20:0".
TEST(RtMidiPortId, AlsaPortIsFoundByItsAddressAndRefusedUnderAnotherHolder) {
    const MidiPortId chosen{"20:0", "Tavrin:Tavrin MIDI 1"};
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::size_t> index;
    } cases[] = {
        {"unchanged", {"Midi Through:Midi Through Port-0 14:0", "Tavrin:Tavrin MIDI 1 20:0"}, 1},
        {"a device before it went", {"Tavrin:Tavrin MIDI 1 20:0", "Olvane:Olvane MIDI 1 24:0"}, 0},
        {"a device came before it",
         {"Midi Through:Midi Through Port-0 14:0", "Aaa Synth:Aaa Synth MIDI 1 16:0",
          "Tavrin:Tavrin MIDI 1 20:0"},
         2},
        {"unplugged", {"Midi Through:Midi Through Port-0 14:0", "Olvane:Olvane MIDI 1 24:0"}, {}},
        {"another device was given its client number",
         {"Midi Through:Midi Through Port-0 14:0", "Olvane:Olvane MIDI 1 20:0"},
         {}},
        {"its client now has another port there", {"Tavrin:Tavrin MIDI 2 20:0"}, {}},
        {"a device of the same name at another address", {"Tavrin:Tavrin MIDI 1 28:0"}, {}},
        {"replugged at another address, a second one of the model at its own",
         {"Tavrin:Tavrin MIDI 1 24:0", "Tavrin:Tavrin MIDI 1 28:0"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rtmidi::findPort(c.names, chosen, Api::alsa), c.index);
    }
}

} // namespace
} // namespace tesseler
