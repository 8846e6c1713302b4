// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/ArrangementDiff.h"

#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using Slots = std::vector<PresetEntry>;
using Difference = ArrangementDiff::Difference;

// offset, size, bank, program
constexpr PresetEntry piano{2158, 12, 7, 0};
constexpr PresetEntry organ{5018, 1, 0, 0};
constexpr PresetEntry kit{6000, 40, 128, 0};

// Takes the entry by value, so the constants stay as they are and the copy changes its slot alone:
// at(piano, 0, 0) keeps offset 2158 and size 12.
PresetEntry at(PresetEntry program, std::int32_t bank, std::int32_t number) {
    program.bank = bank;
    program.program = number;
    return program;
}

TEST(ArrangementDiff, NamesEverySlotThatDiffersInDisplayOrder) {
    struct Case {
        const char* what;
        Slots a;
        Slots b;
        std::vector<Difference> expected;
    };
    const PresetEntry pianoAt00 = at(piano, 0, 0);
    // Same offset and slot as piano but size 13 in place of 12, so comparing by offset alone would
    // miss the change.
    const PresetEntry pianoResized{2158, 13, 7, 0};
    // An expected Difference reads bank, program, entry in a, entry in b, with nullopt for the
    // side that lacks the slot. In the last case 7:0 is named by piano and then by organ; as b has
    // piano there too, nothing differs.
    const Case cases[] = {
        {"the same slots in another order", {piano, organ, kit}, {kit, organ, piano}, {}},
        {"nothing against nothing", {}, {}, {}},
        {"one slot plays another program",
         {piano, organ},
         {piano, pianoAt00},
         {{0, 0, organ, pianoAt00}}},
        {"the same data named with another size",
         {piano},
         {pianoResized},
         {{7, 0, piano, pianoResized}}},
        {"a slot only one of them has", {piano, kit}, {piano}, {{128, 0, kit, std::nullopt}}},
        {"banks 7 and 0 lead, the others follow",
         {kit, organ, piano},
         {at(organ, 128, 0), at(kit, 0, 0), at(kit, 7, 0)},
         {{7, 0, piano, at(kit, 7, 0)},
          {0, 0, organ, at(kit, 0, 0)},
          {128, 0, kit, at(organ, 128, 0)}}},
        {"a slot named twice counts with its first entry", {piano, at(organ, 7, 0)}, {piano}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Vector equality compares positions too, so the right differences in the wrong order
        // fail.
        EXPECT_EQ(ArrangementDiff::between(c.a, c.b), c.expected);
    }
}

} // namespace
} // namespace tesseler::test
