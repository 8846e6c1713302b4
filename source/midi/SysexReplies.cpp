// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/SysexReplies.h"

#include "firmware/KeyboardSettings.h"

#include <utility>

namespace tesseler {

// Joins sysex parts from the MIDI thread into whole replies and queues them, oldest first, for
// callers that wait in await or poll with take; mutex_ guards both the partial reply and the
// queue.
SysexReplies::SysexReplies(std::function<void()> finished) : finished_(std::move(finished)) {}

void SysexReplies::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                               std::uint32_t /*timestamp*/) {
    // With nothing gathered yet, back() below would read an empty vector.
    if (length == 0)
        return;
    {
        const std::lock_guard lock{mutex_};
        gathering_.insert(gathering_.end(), data, data + length);
        // Only a part's last byte ends a reply: parts of 256 and 44 bytes become one of 300.
        if (gathering_.back() != KeyboardSettings::sysexEnd)
            return;
        replies_.push_back(std::exchange(gathering_, {}));
    }
    replied_.notify_all();
    // Called after the lock is released, so the callback may itself call take().
    if (finished_)
        finished_();
}

std::optional<std::vector<std::uint8_t>> SysexReplies::await(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    // A reply already queued returns at once.
    if (!replied_.wait_for(lock, timeout, [this] { return !replies_.empty(); }))
        return std::nullopt;
    auto reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

std::optional<std::vector<std::uint8_t>> SysexReplies::take() {
    const std::lock_guard lock{mutex_};
    if (replies_.empty())
        return std::nullopt;
    auto reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

// Drops a half-gathered reply too, so its bytes cannot lead the next one.
void SysexReplies::clear() {
    const std::lock_guard lock{mutex_};
    gathering_.clear();
    replies_.clear();
}

} // namespace tesseler
