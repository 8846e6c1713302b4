// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SimulatedKeyboard.h"

#include "firmware/KeyboardSettings.h"

#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using KS = KeyboardSettings;

// Puts the parts of a reply end to end in sending order, so a test can check the content whatever
// the number of parts.
Bytes joined(const SimulatedKeyboard::Reply& reply) {
    Bytes all;
    for (const auto& part : reply.parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes identityRequest() {
    const auto request = KS::identityRequest();
    return {request.begin(), request.end()};
}

// Each row sets the options of a fresh keyboard, sends one identity request and checks the
// answer's length, its device number and the model read from it. In the 15-byte row the keyboard
// is model 2, yet the model read is 0: that form of answer announces none.
TEST(SimulatedKeyboard, IdentityAnswerFollowsTheOptions) {
    const struct {
        const char* what;
        SimulatedKeyboardOptions::Identity identity;
        std::int32_t model;
        std::uint8_t deviceNumber;
        std::size_t length;
        std::int32_t announced;
    } cases[] = {
        {"model 2", SimulatedKeyboardOptions::Identity::Normal, 2, 0x00, 9, 2},
        {"model 1", SimulatedKeyboardOptions::Identity::Normal, 1, 0x00, 9, 1},
        {"device 7F", SimulatedKeyboardOptions::Identity::Normal, 2, 0x7F, 9, 2},
        {"15 bytes", SimulatedKeyboardOptions::Identity::Long, 2, 0x00, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedKeyboardOptions options;
        options.identity = c.identity;
        options.model = c.model;
        options.deviceNumber = c.deviceNumber;
        SimulatedKeyboard keyboard{options};
        const auto reply = keyboard.receive(identityRequest());
        // Fatal, because the reply is dereferenced next; an empty one must end the test here.
        ASSERT_TRUE(reply);
        const auto bytes = joined(*reply);
        EXPECT_EQ(bytes.size(), c.length);
        // The device number is the third byte of the answer, so the 7F row must show 7F there and
        // still be read as model 2.
        EXPECT_EQ(bytes[2], c.deviceNumber);
        EXPECT_EQ(KS::modelFromIdentityReply(bytes), c.announced);
    }
    SimulatedKeyboardOptions silent;
    silent.identity = SimulatedKeyboardOptions::Identity::None;
    SimulatedKeyboard keyboard{silent};
    EXPECT_FALSE(keyboard.receive(identityRequest()));
    // The request is counted though nothing was answered, which tells a silent keyboard from one
    // that was never asked.
    EXPECT_EQ(keyboard.counts().identityRequests, 1u);
}

TEST(SimulatedKeyboard, SplitReplyStartsWithF0AndOnlyItsLastPartEndsWithF7) {
    SimulatedKeyboardOptions options;
    options.replyParts = 3;
    options.report = "Olvane report";
    SimulatedKeyboard keyboard{options};
    const auto request = KS::reportRequest();
    const auto reply = keyboard.receive(Bytes(request.begin(), request.end()));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->parts.size(), 3u);
    EXPECT_EQ(reply->parts.front().front(), KS::sysexStart);
    // Stops before the last part, whose closing F7 is covered by the joined comparison below.
    // Writing i + 1 < size avoids size - 1, which would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < reply->parts.size(); ++i)
        EXPECT_NE(reply->parts[i].back(), KS::sysexEnd);
    // The report's text stands between F0 and F7 once, so splitting it into three parts must
    // neither repeat nor drop a byte.
    const Bytes expected{0xF0, 'O', 'l', 'v', 'a', 'n', 'e', ' ',
                         'r',  'e', 'p', 'o', 'r', 't', 0xF7};
    EXPECT_EQ(joined(*reply), expected);
}

// With no loader started, a message that looks like a frame gets no answer and is counted among
// the other messages, not as a frame.
TEST(SimulatedKeyboard, FramesOutsideTheLoaderAreNotTaken) {
    SimulatedKeyboard keyboard{SimulatedKeyboardOptions{}};
    const Bytes frameText{0xF0, '0', '4', '1', '6', 0xF7};
    EXPECT_FALSE(keyboard.receive(frameText));
    EXPECT_EQ(keyboard.counts().frameMessages, 0u);
    EXPECT_EQ(keyboard.counts().otherMessages, 1u);
}

} // namespace
} // namespace tesseler::test
