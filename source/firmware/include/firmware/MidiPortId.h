// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <string>

namespace tesseler {

// Which MIDI port a device was listed with, in terms that outlast the listing's order: enough to
// open exactly that port again, and to tell it from another port that took its place since.
struct MidiPortId {
    // What finds the port: on JACK its whole name ("Bench Keys:midi_out"), on ALSA the
    // sequencer's address "client:port" ("20:0"); elsewhere the name the system lists.
    std::string address;
    // What tells the port from another found at that address later: on JACK the port's UUID,
    // new with every registration; on ALSA the client's and the port's names.
    std::string holder;

    bool empty() const { return address.empty(); }
    friend bool operator==(const MidiPortId&, const MidiPortId&) = default;
};

} // namespace tesseler
