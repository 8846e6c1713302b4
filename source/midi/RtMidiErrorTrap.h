// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <mutex>
#include <optional>
#include <rtmidi/RtMidi.h>
#include <string>

namespace tesseler {

// Collects RtMidi's errors once installed as an RtMidi object's error callback (RtMidi then
// returns instead of throwing).
//
// Threads: the RtMidi object may report from its own threads; everything is under mutex_.
class RtMidiErrorTrap {
public:
    void install(RtMidi& midi);
    // The first error above a warning since the last take, cleared by taking it.
    std::optional<RtMidiError::Type> takeFailure();
    // Whether the client could not reach its server since the last take.
    bool takeServerUnreachable();

private:
    static void callback(RtMidiError::Type type, const std::string& text, void* self);

    std::mutex mutex_;
    std::optional<RtMidiError::Type> failure_;
    bool serverUnreachable_ = false;
};

} // namespace tesseler
