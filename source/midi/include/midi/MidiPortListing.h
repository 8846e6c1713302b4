// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiPort.h"
#include "midi/MidiSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesseler {

// Which way a port of ours carries data: an input receives what a device sends, an output sends
// to a device.
enum class MidiDirection { input, output };

// The MIDI devices of one direction as the MIDI system lists them now, by index: what MidiInput
// and MidiOutput offer as their own. An index names whatever stands there at the moment of the
// listing (devices come and go); a port is opened by the identity listed with it. Without a
// MidiSystem a listing brings a connection of its own for its length.
template <MidiDirection direction> class MidiPortListing {
public:
    static std::uint32_t deviceCount();
    static std::uint32_t deviceCount(MidiSystem& midi);
    // Empty when there is no device of that index.
    static std::string deviceName(std::uint32_t deviceIndex);
    static std::string deviceName(MidiSystem& midi, std::uint32_t deviceIndex);
    // Every device name, in index order, read at once.
    static std::vector<std::string> deviceNames();
    static std::vector<std::string> deviceNames(MidiSystem& midi);
    // Every device port with its name and identity, in index order, read at once.
    static std::vector<MidiPort> devicePorts(MidiSystem& midi);
};

extern template class MidiPortListing<MidiDirection::input>;
extern template class MidiPortListing<MidiDirection::output>;

} // namespace tesseler
