// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RawMidiParser.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The messages a byte stream read in the given pieces is cut into.
std::vector<Bytes> cut(const std::vector<Bytes>& reads) {
    // One parser takes every piece, so a message left unfinished by one add() can be completed by
    // a later one. A parser for each read would lose the split case.
    RawMidiParser parser;
    std::vector<Bytes> messages;
    for (const auto& bytes : reads)
        parser.add(bytes, [&](std::span<const std::uint8_t> message) {
            // The span is copied, so the comparison doesn't depend on the parser's bytes once the
            // callback has returned.
            messages.emplace_back(message.begin(), message.end());
        });
    return messages;
}

// Each row pairs the reads with the exact messages expected, in the order they are handed out. The
// real-time row shows why order matters: F0 01 F8 02 F7 gives F8 first, because the
// system-exclusive message around it is complete only at F7.
TEST(RawMidiParser, CutsTheStreamIntoMessagesWhereverTheReadsEnd) {
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> messages;
    };
    const Case cases[] = {
        {"two system-exclusive messages in one read",
         {{0xF0, 0x7E, 0x00, 0xF7, 0xF0, 0x41, 0xF7}},
         {{0xF0, 0x7E, 0x00, 0xF7}, {0xF0, 0x41, 0xF7}}},
        {"one split over three reads",
         {{0xF0, 0x7E}, {0x00, 0x06}, {0x01, 0xF7}},
         {{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}}},
        {"a real-time byte inside one",
         {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
         {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}}},
        {"one left open by the next status byte",
         {{0xF0, 0x01, 0x90, 0x40, 0x7F}},
         {{0xF0, 0x01}, {0x90, 0x40, 0x7F}}},
        {"data bytes without a status", {{0x01, 0x02, 0xF0, 0xF7}}, {{0xF0, 0xF7}}},
        {"an end without a start", {{0xF7, 0xF0, 0x05, 0xF7}}, {{0xF7}, {0xF0, 0x05, 0xF7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(c.reads), c.messages);
    }
}

TEST(RawMidiParser, ResetDropsAMessageCutOffByTheDeviceGoing) {
    RawMidiParser parser;
    std::vector<Bytes> messages;
    const auto sink = [&](std::span<const std::uint8_t> m) {
        messages.emplace_back(m.begin(), m.end());
    };
    parser.add(Bytes{0xF0, 0x33, 0x44}, sink);
    parser.reset();
    // Without the reset, 45 F7 would finish the earlier message as F0 33 44 45 F7. The new message
    // after it shows that the parser is usable again at once.
    parser.add(Bytes{0x45, 0xF7, 0xF0, 0x7E, 0xF7}, sink);
    // The rest of the cut-off message: data dropped, its end a message of its own.
    EXPECT_EQ(messages, (std::vector<Bytes>{{0xF7}, {0xF0, 0x7E, 0xF7}}));
}

} // namespace
} // namespace tesseler
