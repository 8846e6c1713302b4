// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiInputListener.h"
#include "midi/SysexReplies.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesseler {

// Gathers a keyboard's report reply from a MidiInput and hands its text to a waiting thread.
//
// Threads: onMidiInput runs on the MIDI system's thread, waitForText on the caller's; they meet
// in the gathered replies (see SysexReplies).
class ReportCollector final : public MidiInputListener {
public:
    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t timestamp) override;

    // The text of the next finished reply, or nothing when none finishes within the time-out.
    std::optional<std::string> waitForText(std::chrono::milliseconds timeout);

    // The text a reply shows: its bytes after the first and before the last, up to the first
    // zero byte. Empty for a reply of two bytes or fewer.
    static std::string replyText(std::span<const std::uint8_t> reply);

private:
    SysexReplies replies_;
};

} // namespace tesseler
