// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// The device a JACK MIDI port belongs to, by which an input and an output are paired and which the
// user sees. Text only: no JACK inside, so the rule is tested on names as bridges make them.
//
// A client of its own (a program, the simulated keyboard) is one device, named after the client:
// "Olvane:midi_in" is "Olvane". A bridge holds many devices in one client and says so in its
// ports' names, which carry JACK's direction words "capture" and "playback":
//   a2j          "a2j:Tavrin [20] (capture): Tavrin MIDI 1"          "Tavrin [20]: Tavrin MIDI 1"
//   PipeWire     "Midi-Bridge:Tavrin 2:(playback_0) Tavrin MIDI 1"   "Tavrin 2: Tavrin MIDI 1"
//   jackd's own  "system:midi_capture_3", alias "alsa_pcm:Tavrin/midi_capture_1"   "Tavrin/midi_1"
// Such a port is named by its name after the client with the direction word taken out; when that
// leaves nothing that names a device (jackd's "midi_capture_3"), by the first alias that does,
// with the direction word ("in" and "out" too, at either end) taken out; when none does, by the
// client as before, so that every pairing of its ports is still asked.
class JackDeviceNames {
public:
    static std::string deviceOf(std::string_view portName, std::span<const std::string> aliases);

    // The device names of a whole listing (every MIDI port of both directions, `ports` their
    // whole names), made to tell clients apart: where ports of more than one client carry one
    // device name, a port of a client not named so carries "NAME (CLIENT)". A bridge can name a
    // device after another program, or two bridges the same device; each must be one entry the
    // user can tell from the other, and never pair with the other's ports.
    static std::vector<std::string> tellClientsApart(const std::vector<std::string>& ports,
                                                     std::vector<std::string> devices);

    // The text with its first direction word (whole, in any case) and the separator or brackets
    // that joined it taken out; unchanged when it has none. `inOut` also takes "in", "out",
    // "input" and "output" as the first or last word.
    static std::string withoutDirection(std::string_view text, bool inOut);
    // Whether the text names something beyond MIDI, ports, numbers and the bridges themselves.
    static bool namesADevice(std::string_view text);
};

} // namespace tesseler
