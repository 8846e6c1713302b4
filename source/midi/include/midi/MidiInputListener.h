// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>

namespace tesseler {

// Receives system-exclusive data from a MidiInput, in parts of at most 256 bytes. Called on the
// MIDI system's thread; implementations must be safe to call from there and return quickly.
class MidiInputListener {
public:
    // data is valid only during the call; length is at least 1; timestamp is in milliseconds
    // since the port was opened.
    virtual void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                             std::uint32_t timestamp) = 0;

protected:
    MidiInputListener() = default;
    MidiInputListener(const MidiInputListener&) = default;
    MidiInputListener& operator=(const MidiInputListener&) = default;
    ~MidiInputListener() = default;
};

} // namespace tesseler
