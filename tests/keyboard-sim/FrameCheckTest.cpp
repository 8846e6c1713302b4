// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FrameCheck.h"

#include "FrameAssembler.h"
#include "PackageBytes.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t boundary = 0x07F40000; // a multiple of 0x20000

// The seed decides the data, so calling sampleImage(1, 3) again gives a test the bytes to expect.
// At a multiple of 0x20000 the frame builder adds an erase record, which makes the frame 7 bytes
// longer.
Bytes frameAt(std::uint32_t address, std::uint32_t seed = 3) {
    const auto block = sampleImage(1, seed);
    return FirmwareFrame(std::span<const std::uint8_t, 1024>(block.data(), 1024), address).bytes();
}

// Recomputes both checksums, so a test can break one rule and keep the sums right.
void fixSums(Bytes& frame) {
    // The data follows 2 length bytes, 4 key bytes and the 7 bytes of opcode, address and length
    // in the write record: 2 + 4 + 7 = 13. An erase record of another 7 bytes moves it to 20. The
    // frame's size tells the two layouts apart.
    const std::size_t dataAt = frame.size() == FirmwareFrame::eraseLength ? 20 : 13;
    const auto dataSum = FirmwareFrame::checksum({frame.data() + dataAt, 1024});
    // Checksums are stored low byte first, unlike addresses and lengths.
    frame[dataAt + 1024] = static_cast<std::uint8_t>(dataSum);
    frame[dataAt + 1025] = static_cast<std::uint8_t>(dataSum >> 8);
    const std::size_t end = frame.size() - 2;
    // Has to come after the data checksum is stored, because the frame's sum covers those two
    // bytes. It leaves out the length field at the front and the checksum itself at the end.
    const auto frameSum = FirmwareFrame::checksum({frame.data() + 2, end - 2});
    frame[end] = static_cast<std::uint8_t>(frameSum);
    frame[end + 1] = static_cast<std::uint8_t>(frameSum >> 8);
}

TEST(FrameCheck, AcceptsWhatTheEngineBuildsAndHandsBackTheData) {
    // One address of each kind: the first gives a frame with an erase record, the second one
    // without.
    for (const std::uint32_t address : {boundary, boundary + 1024}) {
        SCOPED_TRACE(address);
        const auto frame = frameAt(address);
        const auto result = FrameCheck::check(frame, address);
        EXPECT_EQ(result.status, KeyboardSettings::frameAccepted);
        EXPECT_EQ(result.address, address);
        EXPECT_EQ(Bytes(result.data.begin(), result.data.end()), sampleImage(1, 3));
        EXPECT_EQ(FrameCheck::check(frame, std::nullopt).status, KeyboardSettings::frameAccepted)
            << "the first frame may carry any address";
    }
}

TEST(FrameCheck, EachBrokenRuleGetsItsStatus) {
    using KS = KeyboardSettings;
    // Lies 1024 past the boundary, so the frame has no erase record: its write record starts at 6,
    // the data checksum at 1037 and the verify record at 1039.
    const std::uint32_t plain = boundary + 1024;
    // Where a case calls fixSums, the sums hold again and the status can come only from the broken
    // rule. The length and key cases leave the sums alone, so the changed key also shows that the
    // key is judged before the frame checksum.
    const struct {
        const char* what;
        std::uint32_t address;
        std::function<void(Bytes&)> breakIt;
        std::uint8_t status;
    } cases[] = {
        {"one byte short", plain, [](Bytes& f) { f.pop_back(); }, KS::errLen},
        {"length field off by one", plain, [](Bytes& f) { f[1] += 1; }, KS::errLen},
        {"loader key", plain, [](Bytes& f) { f[4] ^= 0x01; }, KS::errCode},
        {"write opcode", plain,
         [](Bytes& f) {
             f[6] = 0x0C;
             fixSums(f);
         },
         KS::errCode},
        {"write length", plain,
         [](Bytes& f) {
             // Low byte of the write record's length, which turns 0x0402 into 0x0403. That length
             // counts the 1024 data bytes and their 2 checksum bytes.
             f[12] = 0x03;
             fixSums(f);
         },
         KS::errLen},
        {"verify opcode", plain,
         [](Bytes& f) {
             f[1039] = 0x0A;
             fixSums(f);
         },
         KS::errCode},
        {"verify address", plain,
         [](Bytes& f) {
             // Last byte of the address in the verify record, so it no longer agrees with the
             // write record.
             f[1043] ^= 0x04;
             fixSums(f);
         },
         KS::errVerify},
        {"erase address", boundary,
         [](Bytes& f) {
             // With an erase record in front, bytes 7 to 10 are its address. The write and verify
             // records keep the right one.
             f[10] ^= 0x04;
             fixSums(f);
         },
         KS::errErase},
        {"erase length", boundary,
         [](Bytes& f) {
             // Offset 12 is the low byte of the erase length here, while in a plain frame the same
             // offset belongs to the write length.
             f[12] = 0x01;
             fixSums(f);
         },
         KS::errErase},
        {"data byte", plain, [](Bytes& f) { f[100] ^= 0x80; }, KS::errCrc},
        {"data checksum", plain, [](Bytes& f) { f[1037] ^= 0x01; }, KS::errCrc},
        {"frame checksum", plain, [](Bytes& f) { f.back() ^= 0x01; }, KS::errCrc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = frameAt(c.address);
        c.breakIt(frame);
        // The frame's own address is passed as the expected one, so a break in the sequence cannot
        // be the cause of the status.
        EXPECT_EQ(FrameCheck::check(frame, c.address).status, c.status);
    }
}

TEST(FrameCheck, EraseRecordMustMatchTheAddress) {
    // A plain frame at a boundary: drop the erase record the engine added.
    auto missing = frameAt(boundary);
    // Bytes 6 to 12 are the erase record: opcode, four address bytes and two length bytes.
    missing.erase(missing.begin() + 6, missing.begin() + 13);
    // The length field does not count its own two bytes: 1048 - 2 = 1046 = 0x0416. Only the low
    // byte needs writing, as the longer frame's 0x041D has the same high byte.
    missing[1] = static_cast<std::uint8_t>(missing.size() - 2);
    // Works on the shortened frame: its size is no longer eraseLength, so the data is taken to
    // start at 13.
    fixSums(missing);
    EXPECT_EQ(FrameCheck::check(missing, boundary).status, KeyboardSettings::errErase);
}

TEST(FrameCheck, FramesMustFollowEachOther) {
    // The frame is valid in itself but lies 1024 past the expected address, as if one frame had
    // been left out.
    const auto frame = frameAt(boundary + 2048);
    EXPECT_EQ(FrameCheck::check(frame, boundary + 1024).status, KeyboardSettings::errEof);
}

TEST(FrameCheck, NoInputCrashesIt) {
    // Covers a frame too short for its length field, one that ends where plain data would start,
    // and the sizes one below and one above the two valid ones, 1048 and 1055.
    for (std::size_t length : {0, 1, 2, 13, 1047, 1049, 1054, 1056}) {
        SCOPED_TRACE(length);
        // Filled with 04, the length field reads 0x0404 = 1028, which fits none of these sizes.
        const Bytes frame(length, 0x04);
        EXPECT_NE(FrameCheck::check(frame, std::nullopt).status, KeyboardSettings::frameAccepted);
    }
}

// Frames written out byte by byte from the layout, with checksums summed by hand, so that the
// check is pinned without the program's frame builder. Loader key 5A A5 3C C3 (byte sum 510).
Bytes joinedParts(std::initializer_list<Bytes> parts) {
    Bytes frame;
    for (const auto& part : parts)
        frame.insert(frame.end(), part.begin(), part.end());
    return frame;
}

Bytes key() {
    return {0x5A, 0xA5, 0x3C, 0xC3};
}

// 1024 x 0xFF without an erase record: data sum 261120 = 0x3FC00, negated 0x0400, sent 00 04.
// The frame sum is 510 + 261120 + 4 + both records, whose bytes depend on the address.
Bytes plainFrameOfFF(const Bytes& address, const Bytes& frameChecksum) {
    // The length field 0x0416 is 1046, the 1048 bytes of the frame less the field itself. The
    // address goes in twice, for the write and the verify record, so both always agree.
    return joinedParts({{0x04, 0x16},
                        key(),
                        {0x0A},
                        address,
                        {0x04, 0x02},
                        Bytes(1024, 0xFF),
                        {0x00, 0x04},
                        {0x0B},
                        address,
                        {0x04, 0x00},
                        frameChecksum});
}

// At 0x07F40400 the records sum to 271 and 270: frame sum 0x4001F, negated 0xFFE1, sent E1 FF.
Bytes plainFrameByHand() {
    // The write record adds 10 + 255 + 6 = 271 and the verify record 11 + 255 + 4 = 270, where 255
    // is the byte sum of the address. With 510 + 261120 + 4 that makes 262175 = 0x4001F, of which
    // the low 16 bits are negated.
    return plainFrameOfFF({0x07, 0xF4, 0x04, 0x00}, {0xE1, 0xFF});
}

// 1024 x 0x00 but 0x01 first and 0x02 last: data sum 3, negated 0xFFFD, sent FD FF. Frame sum
// 510 + erase record + write record + 3 + 508 + verify record.
Bytes eraseFrameOfThree(const Bytes& address, const Bytes& frameChecksum) {
    // The first and last bytes differ from the zeros between them, so data handed back one byte
    // too early or too late would not compare equal.
    Bytes data(1024, 0x00);
    data.front() = 0x01;
    data.back() = 0x02;
    // Length field 0x041D = 1053, for 1055 bytes in all. The erase record stands before the write
    // record and has length 0.
    return joinedParts({{0x04, 0x1D},
                        key(),
                        {0x09},
                        address,
                        {0x00, 0x00},
                        {0x0A},
                        address,
                        {0x04, 0x02},
                        data,
                        {0xFD, 0xFF},
                        {0x0B},
                        address,
                        {0x04, 0x00},
                        frameChecksum});
}

TEST(FrameCheck, AcceptsFramesWrittenByHandFromTheLayout) {
    const struct {
        const char* what;
        Bytes frame;
        std::uint32_t address;
        std::size_t dataAt;
    } cases[] = {
        {"plain frame", plainFrameByHand(), 0x07F40400, 13},
        // Records 266 and 265: frame sum 0x40015, negated 0xFFEB.
        {"plain frame at a multiple of 0x10000 but not of 0x20000",
         plainFrameOfFF({0x07, 0xF3, 0x00, 0x00}, {0xEB, 0xFF}), 0x07F30000, 13},
        // Records 260, 267 and 266: frame sum 0x0716, negated 0xF8EA.
        {"erase record at a multiple of 0x20000",
         eraseFrameOfThree({0x07, 0xF4, 0x00, 0x00}, {0xEA, 0xF8}), 0x07F40000, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each frame is checked twice, as the next one in a sequence and as a first frame with no
        // address expected. The answer must be the same.
        for (const auto expected :
             {std::optional<std::uint32_t>{c.address}, std::optional<std::uint32_t>{}}) {
            const auto result = FrameCheck::check(c.frame, expected);
            EXPECT_EQ(result.status, KeyboardSettings::frameAccepted);
            EXPECT_EQ(result.address, c.address);
            // The data is compared with the slice of the frame at the position given by the case,
            // 13 or 20, independently of the checker's own arithmetic.
            EXPECT_EQ(Bytes(result.data.begin(), result.data.end()),
                      Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(c.dataAt),
                            c.frame.begin() + static_cast<std::ptrdiff_t>(c.dataAt + 1024)));
        }
    }
}

TEST(FrameCheck, HandWrittenFramesThatBreakARuleAreRefused) {
    using KS = KeyboardSettings;
    // Two bytes written over the plain frame: data checksum at 1037, frame checksum at 1046.
    const auto plainWith = [](std::size_t at, const Bytes& bytes) {
        // Starts from a new valid frame at each call, so the changes of one case do not reach
        // another.
        auto frame = plainFrameByHand();
        std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
        return frame;
    };
    // The checksums are off by one in both directions or have their bytes swapped. The right data
    // checksum 0x0400 is sent as 00 04, so 01 04 is one more and FF 03 one less.
    const struct {
        const char* what;
        Bytes frame;
        std::uint32_t address;
        std::uint8_t status;
    } cases[] = {
        {"data checksum one more", plainWith(1037, {0x01, 0x04}), 0x07F40400, KS::errCrc},
        {"data checksum one less", plainWith(1037, {0xFF, 0x03}), 0x07F40400, KS::errCrc},
        // The byte sum stays the same, so the frame checksum still holds.
        {"data checksum high byte first", plainWith(1037, {0x04, 0x00}), 0x07F40400, KS::errCrc},
        {"frame checksum one more", plainWith(1046, {0xE2, 0xFF}), 0x07F40400, KS::errCrc},
        {"frame checksum one less", plainWith(1046, {0xE0, 0xFF}), 0x07F40400, KS::errCrc},
        {"frame checksum high byte first", plainWith(1046, {0xFF, 0xE1}), 0x07F40400, KS::errCrc},
        // Checksums right for these bytes (frame sums 0x40017 and 0x0722): only the erase rule
        // is broken.
        {"no erase record at a multiple of 0x20000",
         plainFrameOfFF({0x07, 0xF4, 0x00, 0x00}, {0xE9, 0xFF}), 0x07F40000, KS::errErase},
        {"erase record off a multiple of 0x20000",
         eraseFrameOfThree({0x07, 0xF4, 0x04, 0x00}, {0xDE, 0xF8}), 0x07F40400, KS::errErase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameCheck::check(c.frame, c.address).status, c.status);
    }
}

TEST(FrameAssembler, JoinsTheEnginesMessagesIntoTheFrame) {
    for (const std::uint32_t address : {boundary, boundary + 1024}) {
        SCOPED_TRACE(address);
        const auto frame = frameAt(address);
        FrameAssembler assembler;
        std::size_t messages = 0;
        // Cuts the frame as the engine does; the last piece is shorter, and min() keeps it within
        // the frame.
        for (std::size_t at = 0; at < frame.size(); at += FirmwareDownloader::chunkBytes) {
            const auto length = std::min(FirmwareDownloader::chunkBytes, frame.size() - at);
            const auto outcome =
                assembler.add(FirmwareDownloader::encodeMessage({frame.data() + at, length}));
            ++messages;
            // Complete may come only with the piece that ends the frame, which the assembler has
            // to know from the length field, as it is told nothing else.
            EXPECT_EQ(outcome, at + length == frame.size() ? FrameAssembler::Outcome::Complete
                                                           : FrameAssembler::Outcome::Incomplete);
        }
        // The count is the same for 1048 and 1055 bytes. With 23 bytes to a message, 45 messages
        // carry 1035, and the remaining 13 or 20 fit into one more.
        EXPECT_EQ(messages, 46u);
        EXPECT_EQ(assembler.frame(), frame);
    }
}

TEST(FrameAssembler, RefusesTextThatIsNoFrame) {
    // A message is F0, pairs of uppercase hex digits, then F7. Each case breaks one part of that;
    // a message without any digits is refused as well.
    const struct {
        const char* what;
        Bytes message;
    } cases[] = {
        {"lowercase digit", {0xF0, '0', 'a', 0xF7}},
        {"odd digit count", {0xF0, '0', '4', '1', 0xF7}},
        {"no end", {0xF0, '0', '4', '1', '6'}},
        {"not hex", {0xF0, 'G', '0', 0xF7}},
        {"empty", {0xF0, 0xF7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new assembler for each case, so nothing left from the message before can affect the
        // answer.
        FrameAssembler assembler;
        EXPECT_EQ(assembler.add(c.message), FrameAssembler::Outcome::BadMessage);
    }
}

TEST(FrameAssembler, MessageRunningPastTheRecordLengthIsRefused) {
    FrameAssembler assembler;
    // Length field 2: four bytes make the frame, a fifth overruns it.
    const Bytes message{0xF0, '0', '0', '0', '2', 'A', 'A', 'B', 'B', 'C', 'C', 0xF7};
    // The bytes are 00 02 AA BB CC. The field counts what follows it, so the frame is complete at
    // BB and CC is one too many.
    EXPECT_EQ(assembler.add(message), FrameAssembler::Outcome::BadMessage);
    // The four bytes that would have made a frame are not kept either: the whole message is
    // dropped.
    EXPECT_TRUE(assembler.frame().empty());
}

} // namespace
} // namespace tesseler::test
