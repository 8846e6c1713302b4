// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackDeviceNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesseler {
namespace {

struct NamingCase {
    const char* what;
    const char* capture; // the device's port we read, and its aliases
    std::vector<std::string> captureAliases;
    const char* playback; // the device's port we send to, and its aliases
    std::vector<std::string> playbackAliases;
    const char* device; // what both are named
};

// Both directions of one device must come out the same, and name the device.
TEST(JackDeviceNames, BothDirectionsOfADeviceCarryItsName) {
    const NamingCase cases[] = {
        {"a program with ports of its own", "Olvane:midi_out", {}, "Olvane:midi_in", {}, "Olvane"},
        {"a client whose one port says capture",
         "Recorder:capture",
         {},
         "Recorder:playback",
         {},
         "Recorder"},
        {"a2j",
         "a2j:Tavrin [20] (capture): Tavrin MIDI 1",
         {},
         "a2j:Tavrin [20] (playback): Tavrin MIDI 1",
         {},
         "Tavrin [20]: Tavrin MIDI 1"},
        {"a2j, a second keyboard of the model",
         "a2j:Tavrin [24] (capture): Tavrin MIDI 1",
         {},
         "a2j:Tavrin [24] (playback): Tavrin MIDI 1",
         {},
         "Tavrin [24]: Tavrin MIDI 1"},
        {"a2j, the second port of a device",
         "a2j:Olvane [28] (capture): Olvane MIDI 2",
         {},
         "a2j:Olvane [28] (playback): Olvane MIDI 2",
         {},
         "Olvane [28]: Olvane MIDI 2"},
        {"PipeWire",
         "Midi-Bridge:Tavrin 2:(capture_0) Tavrin MIDI 1",
         {},
         "Midi-Bridge:Tavrin 2:(playback_0) Tavrin MIDI 1",
         {},
         "Tavrin 2: Tavrin MIDI 1"},
        {"PipeWire, Midi Through",
         "Midi-Bridge:Midi Through:(capture_0) Midi Through Port-0",
         {},
         "Midi-Bridge:Midi Through:(playback_0) Midi Through Port-0",
         {},
         "Midi Through: Midi Through Port-0"},
        {"jackd's sequencer ports, numbered apart",
         "system:midi_capture_3",
         {"alsa_pcm:Tavrin/midi_capture_1", "Tavrin:midi/capture_1"},
         "system:midi_playback_2",
         {"alsa_pcm:Tavrin/midi_playback_1", "Tavrin:midi/playback_1"},
         "Tavrin/midi_1"},
        {"jackd's raw MIDI ports",
         "system:midi_capture_1",
         {"system:2-1 Tavrin 1 in"},
         "system:midi_playback_1",
         {"system:2-1 Tavrin 1 out"},
         "2-1 Tavrin 1"},
        {"an older jackd's raw MIDI ports",
         "system:midi_capture_1",
         {"in-hw-1-0-0-Tavrin-MIDI-1"},
         "system:midi_playback_1",
         {"out-hw-1-0-0-Tavrin-MIDI-1"},
         "hw-1-0-0-Tavrin-MIDI-1"},
        // Every pairing of its ports is then asked, as before.
        {"system ports whose aliases say nothing",
         "system:midi_capture_1",
         {},
         "system:midi_playback_4",
         {"alsa_pcm:midi/midi_playback_1"},
         "system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JackDeviceNames::deviceOf(c.capture, c.captureAliases), c.device);
        EXPECT_EQ(JackDeviceNames::deviceOf(c.playback, c.playbackAliases), c.device);
    }
}

TEST(JackDeviceNames, DevicesBehindOneBridgeKeepApart) {
    const std::vector<std::string> none;
    EXPECT_NE(JackDeviceNames::deviceOf("a2j:Tavrin [20] (capture): Tavrin MIDI 1", none),
              JackDeviceNames::deviceOf("a2j:Tavrin [24] (playback): Tavrin MIDI 1", none));
    EXPECT_NE(JackDeviceNames::deviceOf("a2j:Olvane [28] (capture): Olvane MIDI 1", none),
              JackDeviceNames::deviceOf("a2j:Olvane [28] (playback): Olvane MIDI 2", none));
}

// Two clients whose ports carry one device name would be two entries the user cannot tell
// apart, and their ports would pair across clients: the one named so keeps the name, every other
// client's ports carry theirs after it, the same in both directions.
TEST(JackDeviceNames, ClientsOfOneDeviceNameAreToldApart) {
    const std::vector<std::string> none;
    const std::vector<std::string> ports = {
        "Bench Keys:midi_in",
        "Bench Keys:midi_out",
        "Mimic:Bench Keys (capture)",
        "Mimic:Bench Keys (playback)",
        "a2j:Olvane [20] (capture): Olvane MIDI 1",
        "a2j:Olvane [20] (playback): Olvane MIDI 1",
        "a2j-2:Olvane [20] (capture): Olvane MIDI 1",
        "a2j-2:Olvane [20] (playback): Olvane MIDI 1",
        "Zed Keys:midi_in",
        "Zed Keys:midi_out",
    };
    std::vector<std::string> devices;
    for (const auto& port : ports)
        devices.push_back(JackDeviceNames::deviceOf(port, none));
    ASSERT_EQ(devices[2], "Bench Keys");
    const std::vector<std::string> expected = {
        "Bench Keys",
        "Bench Keys",
        "Bench Keys (Mimic)",
        "Bench Keys (Mimic)",
        "Olvane [20]: Olvane MIDI 1 (a2j)",
        "Olvane [20]: Olvane MIDI 1 (a2j)",
        "Olvane [20]: Olvane MIDI 1 (a2j-2)",
        "Olvane [20]: Olvane MIDI 1 (a2j-2)",
        "Zed Keys",
        "Zed Keys",
    };
    EXPECT_EQ(JackDeviceNames::tellClientsApart(ports, devices), expected);
}

} // namespace
} // namespace tesseler
