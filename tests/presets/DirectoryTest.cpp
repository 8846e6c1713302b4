// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/Presets.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace tesseler {
namespace {

// Bytes holding `lead` filler bytes, then a directory with the given header and entries.
struct DirectoryBytes {
    std::size_t lead = 0;
    // The two words around the count default to different values, so a reader that swapped them
    // would be caught.
    std::uint32_t word1 = 11;
    std::uint32_t word3 = 33;
    std::vector<PresetEntry> entries;
    // A negative count, the default, writes the real number of entries. Another value goes into
    // the header while the entries stay as they are, so the header can promise more than follows.
    // With a 64-bit parameter, 0xFFFFFFFF arrives as 4294967295 and not as -1.
    std::vector<std::uint8_t> build(std::int64_t count = -1) const {
        std::vector<std::uint8_t> bytes(lead, 0xEE);
        bytes.insert(bytes.end(), {'R', 'z', '4', 'k'});
        const std::uint32_t n = count < 0 ? static_cast<std::uint32_t>(entries.size())
                                          : static_cast<std::uint32_t>(count);
        // The words go out lowest byte first, so 11 becomes 0B 00 00 00.
        for (std::uint32_t w : {word1, n, word3}) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
            }
        }
        // The magic, three words and these 112 zeros make 128 bytes, so entry k starts at lead +
        // 128 + 10 * k.
        bytes.resize(bytes.size() + 112, 0);
        for (const auto& e : entries) {
            std::uint8_t raw[10];
            Presets::encodeEntry(e, raw);
            bytes.insert(bytes.end(), raw, raw + 10);
        }
        return bytes;
    }
};

// The target already holds recognisable values, so a test can tell an overwritten field from one
// left alone.
Presets filled() {
    Presets p;
    p.entries = {{500, 3, 1, 1}};
    p.directoryPosition = 77;
    p.statsWord1 = 5;
    p.statsWord3 = 6;
    return p;
}

TEST(ReadDirectory, EmptyDirectoryAtTheStart) {
    Presets p = filled();
    ASSERT_EQ(p.readDirectory(DirectoryBytes{}.build()), Presets::DirectoryRead::Found);
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(p.directoryPosition, 0u);
    EXPECT_EQ(p.statsWord1, 11u);
    EXPECT_EQ(p.statsWord3, 33u);
}

TEST(ReadDirectory, FindsTheFirstMagicAtAnyAlignment) {
    // The first directory starts at byte 3 and takes 128 + 2 * 10 bytes, so the second starts at
    // 151 and must not be reached.
    DirectoryBytes d{3, 1, 2, {{300, 5, 7, 38}, {310, -1, 128, 100}}};
    std::vector<std::uint8_t> bytes = d.build();
    const std::vector<std::uint8_t> second = DirectoryBytes{0, 9, 9, {{1, 1, 1, 1}}}.build();
    bytes.insert(bytes.end(), second.begin(), second.end());
    Presets p;
    ASSERT_EQ(p.readDirectory(bytes), Presets::DirectoryRead::Found);
    EXPECT_EQ(p.directoryPosition, 3u);
    EXPECT_EQ(p.entries, d.entries);
}

TEST(ReadDirectory, DecodesFieldsWithSigns) {
    struct Case {
        std::vector<std::uint8_t> raw;
        PresetEntry expected;
    };
    // Bytes 0 to 3 are the offset, 4 and 5 the second field, 6 to 9 the slot word, all signed and
    // lowest byte first. The slot word is bank * 128 + program: 7 * 128 + 38 = 934. Negative words
    // round down, so -123 gives bank -1 and program 5.
    const Case cases[] = {
        {{0x6E, 0x08, 0, 0, 0x0C, 0, 0xA6, 0x03, 0, 0}, {2158, 12, 7, 38}},   // slot word 934
        {{0x9A, 0x13, 0, 0, 0x01, 0, 0x64, 0x40, 0, 0}, {5018, 1, 128, 100}}, // 16484
        {{0, 0, 0, 0, 0, 0, 0x7F, 0, 0, 0}, {0, 0, 0, 127}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {-1, -1, 0, 0}},
        {{1, 0, 0, 0, 0xFF, 0x7F, 0x85, 0xFF, 0xFF, 0xFF}, {1, 32767, -1, 5}},
        {{1, 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x00, 0x80}, {1, -32768, -16777216, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.raw));
        const PresetEntry decoded = Presets::decodeEntry(std::span(c.raw).first<10>());
        EXPECT_EQ(decoded, c.expected);
        // Encoding the decoded entry must give back the same ten bytes, which also covers the
        // negative slot words.
        std::uint8_t back[10];
        Presets::encodeEntry(decoded, back);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 10), c.raw);
    }
}

TEST(ReadDirectory, RepeatedSlotThrowsAndKeepsTheTarget) {
    // The first and third entries share slot 7:38 although their offsets differ, so the slot alone
    // makes a duplicate.
    const auto bytes =
        DirectoryBytes{0, 1, 2, {{300, 5, 7, 38}, {310, 6, 0, 1}, {320, 7, 7, 38}}}.build();
    Presets p = filled();
    try {
        p.readDirectory(bytes);
        FAIL() << "no Duplicate";
    } catch (const Presets::Duplicate& d) {
        EXPECT_EQ(d.bank, 7);
        EXPECT_EQ(d.program, 38);
    }
    // The throw comes after good entries were seen, so this fails if the reader fills the target
    // while it is still decoding.
    EXPECT_EQ(p.entries, filled().entries);
    EXPECT_EQ(p.statsWord1, 5u);
    EXPECT_EQ(p.statsWord3, 6u);
}

TEST(ReadDirectory, MissingOrTruncatedDirectoryChangesNothing) {
    const auto full = DirectoryBytes{2, 1, 2, {{300, 5, 7, 38}, {310, 6, 0, 1}}}.build();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Presets::DirectoryRead expected;
    };
    // Without room for more than the magic the directory counts as missing; with 15 of the 16
    // header bytes it counts as truncated. The last case claims 4294967295 entries, whose size at
    // ten bytes each does not fit in 32 bits.
    const Case cases[] = {
        {"empty", {}, Presets::DirectoryRead::Missing},
        {"only the magic", {'R', 'z', '4', 'k'}, Presets::DirectoryRead::Missing},
        {"magic in the last four bytes",
         {0, 0, 'R', 'z', '4', 'k'},
         Presets::DirectoryRead::Missing},
        {"no magic", std::vector<std::uint8_t>(400, 'R'), Presets::DirectoryRead::Missing},
        {"header cut", {full.begin(), full.begin() + 2 + 15}, Presets::DirectoryRead::Truncated},
        {"last entry cut by a byte",
         {full.begin(), full.end() - 1},
         Presets::DirectoryRead::Truncated},
        {"count far beyond the bytes", DirectoryBytes{0, 1, 2, {{1, 1, 1, 1}}}.build(0xFFFFFFFF),
         Presets::DirectoryRead::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Presets p = filled();
        EXPECT_EQ(p.readDirectory(c.bytes), c.expected);
        EXPECT_EQ(p, filled());
    }
}

} // namespace
} // namespace tesseler
