// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/ReportCollector.h"

#include <algorithm>

namespace tesseler {

// Passes MIDI input on to replies_ and, on the waiting side, turns the next reply that has content
// into text.
void ReportCollector::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                                  std::uint32_t timestamp) {
    replies_.onMidiInput(data, length, timestamp);
}

std::optional<std::string> ReportCollector::waitForText(std::chrono::milliseconds timeout) {
    // One deadline covers all passes: with 500 ms, an empty reply after 200 ms leaves about 300 ms
    // for the next.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::max(std::chrono::milliseconds{0},
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        const auto reply = replies_.await(left);
        if (!reply)
            return std::nullopt;
        // A reply with nothing between F0 and F7 shows no text and is passed over.
        if (reply->size() > 2)
            return replyText(*reply);
    }
}

std::string ReportCollector::replyText(std::span<const std::uint8_t> reply) {
    if (reply.size() <= 2)
        return {};
    const auto inner = reply.subspan(1, reply.size() - 2);
    // For F0 48 69 00 20 F7 the search stops at the 00 and the text is "Hi"; without a zero byte
    // the whole inner part is used.
    const auto end = std::find(inner.begin(), inner.end(), std::uint8_t{0});
    return std::string(inner.begin(), end);
}

} // namespace tesseler
