// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiInputListener.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tesseler {

// Gathers system-exclusive replies from a MidiInput: bytes are added until a delivery ends with
// F7, and the reply is then queued for a waiting thread (await) or a taker told by `finished`.
//
// Threads: onMidiInput runs on the MIDI system's thread, the rest on any other; the bytes and
// the queue are guarded by mutex_. `finished` is called on the MIDI thread, outside the lock.
class SysexReplies final : public MidiInputListener {
public:
    explicit SysexReplies(std::function<void()> finished = {});

    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t timestamp) override;

    // The next finished reply, waiting up to `timeout` for one.
    std::optional<std::vector<std::uint8_t>> await(std::chrono::milliseconds timeout);
    // The next finished reply, if there is one.
    std::optional<std::vector<std::uint8_t>> take();
    // Forgets what was gathered: the reply in progress and the finished ones.
    void clear();

private:
    std::function<void()> finished_;
    std::mutex mutex_;
    std::condition_variable replied_;
    std::vector<std::uint8_t> gathering_;
    std::deque<std::vector<std::uint8_t>> replies_;
};

} // namespace tesseler
