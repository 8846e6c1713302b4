// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/FirmwareFrame.h"

#include "firmware/KeyboardSettings.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
using Block = std::array<std::uint8_t, FirmwareFrame::blockSize>;

// A constant block makes the byte sum 1024 times `value`, so the expected checksums can be worked
// out by hand.
Block filled(std::uint8_t value) {
    Block block;
    block.fill(value);
    return block;
}

// Copies `count` bytes starting at offset `at`, with no bounds check of its own, so a test has to
// settle the frame's size first. Both iterators must come from the same container, so this relies
// on bytes() giving access to the frame's own bytes on both calls.
Bytes slice(const FirmwareFrame& frame, std::size_t at, std::size_t count) {
    return {frame.bytes().begin() + static_cast<long>(at),
            frame.bytes().begin() + static_cast<long>(at + count)};
}

TEST(FirmwareFrameTest, FrameOnAnEraseBoundaryIsLaidOutRecordByRecord) {
    Block block;
    // The step 7 is odd, so the pattern runs through all 256 byte values before it repeats. A copy
    // shifted by fewer than 256 bytes therefore fails the comparison further down.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // 0x07F20000 is 0x3F9 * 0x20000, so the frame starts with an erase record.
    const FirmwareFrame frame(block, 0x07F20000);

    // 2 length + 4 key + 7 erase + 7 write head + 1024 data + 2 data checksum + 7 verify head + 2
    // frame checksum = 1055. ASSERT stops the test here, since the offsets below would run past
    // the end of a shorter frame.
    ASSERT_EQ(frame.size(), 1055u);
    // 0x041D is 1053: the length goes high byte first and leaves out its own two bytes.
    EXPECT_THAT(slice(frame, 0, 2), ElementsAre(0x04, 0x1D));
    EXPECT_THAT(slice(frame, 2, 4), ElementsAre(0x5A, 0xA5, 0x3C, 0xC3));
    EXPECT_THAT(slice(frame, 6, 7), ElementsAre(0x09, 0x07, 0xF2, 0x00, 0x00, 0x00, 0x00));
    // The last two bytes, 0x0402, are 1026: the data plus its two checksum bytes. The verify head
    // below carries 0x0400, the data alone.
    EXPECT_THAT(slice(frame, 13, 7), ElementsAre(0x0A, 0x07, 0xF2, 0x00, 0x00, 0x04, 0x02));
    EXPECT_EQ(slice(frame, 20, 1024), Bytes(block.begin(), block.end()));
    EXPECT_THAT(slice(frame, 1046, 7), ElementsAre(0x0B, 0x07, 0xF2, 0x00, 0x00, 0x04, 0x00));

    // Each checksum brings the 16-bit sum of what it covers to zero.
    const auto sum = [&](std::size_t from, std::size_t to) {
        // The 0u start value makes the running total unsigned int; a byte-wide total would lose
        // the carries that the 16-bit checksums depend on.
        return std::accumulate(frame.bytes().begin() + static_cast<long>(from),
                               frame.bytes().begin() + static_cast<long>(to), 0u);
    };
    // Checksums are stored low byte first, the opposite of the length and the addresses.
    const unsigned dataChecksum = frame[1044] | frame[1045] << 8;
    const unsigned frameChecksum = frame[1053] | frame[1054] << 8;
    EXPECT_EQ((sum(20, 1044) + dataChecksum) & 0xFFFF, 0u);
    // The frame checksum starts after the length prefix and also covers the data checksum, so the
    // data checksum has to be in place before this one is computed.
    EXPECT_EQ((sum(2, 1053) + frameChecksum) & 0xFFFF, 0u);
}

// The last checksum follows from its sum: 0x4001B cut to 16 bits is 0x001B, negated 0xFFE5, stored
// as E5 FF.
TEST(FirmwareFrameTest, FrameOffTheBoundaryHasNoEraseRecordAndPinnedChecksums) {
    const FirmwareFrame frame(filled(0xFF), 0x07F20400);
    // Seven bytes fewer than with an erase record, so everything after the key sits seven lower:
    // write head at 6, data at 13, data checksum at 1037, verify head at 1039.
    ASSERT_EQ(frame.size(), 1048u);
    EXPECT_THAT(slice(frame, 0, 2), ElementsAre(0x04, 0x16));
    EXPECT_THAT(slice(frame, 6, 7), ElementsAre(0x0A, 0x07, 0xF2, 0x04, 0x00, 0x04, 0x02));
    EXPECT_THAT(slice(frame, 1037, 2), ElementsAre(0x00, 0x04)); // data checksum
    EXPECT_THAT(slice(frame, 1039, 7), ElementsAre(0x0B, 0x07, 0xF2, 0x04, 0x00, 0x04, 0x00));
    // Key 0x1FE + write head 0x10D + data 0x3FC00 + 0x0004 + verify head 0x10C = 0x4001B.
    EXPECT_THAT(slice(frame, 1046, 2), ElementsAre(0xE5, 0xFF));
}

TEST(FirmwareFrameTest, DataChecksumIsTheNegatedSixteenBitSumLowByteFirst) {
    const struct {
        std::uint8_t fill;
        std::uint8_t low, high;
    } cases[] = {
        {0xFF, 0x00, 0x04}, // 1024 * 255 = 0x3FC00 -> 0xFC00 -> 0x0400
        {0x00, 0x00, 0x00},
        {0x01, 0x00, 0xFC}, // 0x0400 -> 0xFC00
        {0x40, 0x00, 0x00}, // 0x10000 wraps to 0
    };
    for (const auto& c : cases) {
        // Widened to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int{c.fill});
        // 0x400 is off the erase boundary, which puts the data at offset 13 and its checksum at 13
        // + 1024.
        const FirmwareFrame frame(filled(c.fill), 0x00000400);
        EXPECT_THAT(slice(frame, 13 + 1024, 2), ElementsAre(c.low, c.high));
    }
}

// Zero counts as a multiple, and 0xFFFE0000 is the highest one in 32 bits. Among the others,
// 0x07F3FC00 is the last block before a boundary and 0x00010000 is half a step, which would catch
// a boundary taken as 64 KiB.
TEST(FirmwareFrameTest, EraseRecordOnEveryMultipleOf0x20000Only) {
    const struct {
        std::uint32_t address;
        bool erase;
    } cases[] = {
        {0x00000000, true},  {0x07F20000, true},  {0x07FE0000, true},  {0xFFFE0000, true},
        {0x07F20400, false}, {0x07F3FC00, false}, {0x00010000, false}, {0x00000001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const FirmwareFrame frame(filled(0x5A), c.address);
        EXPECT_EQ(frame.size(), c.erase ? 1055u : 1048u);
        // Offset 6, just after the key, holds the first record's command byte in both layouts.
        EXPECT_EQ(frame[6], c.erase ? 0x09 : 0x0A);
        const unsigned recordLength = frame[0] << 8 | frame[1];
        EXPECT_EQ(recordLength, frame.size() - 2);
    }
}

TEST(KeyboardSettingsTest, RequestsHaveTheirWireBytes) {
    EXPECT_THAT(KeyboardSettings::identityRequest(),
                ElementsAre(0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7));
    EXPECT_THAT(KeyboardSettings::loaderRequest(),
                ElementsAre(0xF0, 'T', 'S', 'L', 'O', 'A', 'D', 'R', 0xF7));
    EXPECT_THAT(KeyboardSettings::reportRequest(),
                ElementsAre(0xF0, 0x7D, 0x00, 'M', 'F', 'G', ' ', 'R', 'P', 'T', 0xF7));
}

TEST(KeyboardSettingsTest, IdentityReplyNamesAModelOnlyInItsNineByteForm) {
    // The builder's own reply goes through the parser as the first case, so the two must agree on
    // the format.
    const auto olvane = KeyboardSettings::identityReply(0x32);
    const struct {
        const char* name;
        Bytes reply;
        // 0 stands for no recognised model. Code 0x31 gives 1 and 0x32 gives 2, but just when the
        // length, the fixed bytes and the end byte fit as well.
        std::int32_t model;
    } cases[] = {
        {"olvane", Bytes(olvane.begin(), olvane.end()), 2},
        {"tavrin", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x31, 0x12, 0x34, 0xF7}, 1},
        {"any device number", {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x32, 0x00, 0x00, 0xF7}, 2},
        {"unknown model code", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x33, 0x00, 0x00, 0xF7}, 0},
        {"not an identity reply", {0xF0, 0x7E, 0x00, 0x06, 0x01, 0x32, 0x00, 0x00, 0xF7}, 0},
        {"no end byte", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x32, 0x00, 0x00, 0x00}, 0},
        {"15 bytes", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x32, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7}, 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyboardSettings::modelFromIdentityReply(c.reply), c.model);
    }
}

TEST(KeyboardSettingsTest, OnlyTheMakersProductsAreKeyboards) {
    EXPECT_TRUE(KeyboardSettings::isKeyboardProduct(0x3A7F, 0x0101));
    EXPECT_TRUE(KeyboardSettings::isKeyboardProduct(0x3A7F, 0x0202));
    // Both values must match: a neighbouring product under the right vendor is refused, and so is
    // a known product under a vendor one lower.
    EXPECT_FALSE(KeyboardSettings::isKeyboardProduct(0x3A7F, 0x0103));
    EXPECT_FALSE(KeyboardSettings::isKeyboardProduct(0x3A7E, 0x0101));
}

} // namespace
} // namespace tesseler::test
