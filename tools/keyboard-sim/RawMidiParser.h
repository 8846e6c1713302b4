// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tesseler {

// Cuts a raw MIDI byte stream into messages: a system-exclusive message from F0 to F7, any other
// status byte with the data bytes after it. Real-time bytes (F8 to FF) are messages of their own,
// also in the middle of a system-exclusive message, as the MIDI standard lets them be. Data bytes
// with no status before them are dropped. Used by one thread.
class RawMidiParser {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    // Passes every message the bytes complete to `sink`, in order.
    void add(std::span<const std::uint8_t> bytes, const Sink& sink);
    // Drops a message begun but not ended (the device went away in the middle of it).
    void reset();

private:
    std::vector<std::uint8_t> message_;
    bool inSysex_ = false;
};

} // namespace tesseler
