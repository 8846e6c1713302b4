// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/MidiPortId.h"

#include <string>

namespace tesseler {

// One MIDI port of a device as a listing found it: the device it belongs to, by which inputs and
// outputs are paired and which the user sees, and the identity that opens exactly this port.
struct MidiPort {
    std::string device;
    MidiPortId id;

    friend bool operator==(const MidiPort&, const MidiPort&) = default;
};

} // namespace tesseler
