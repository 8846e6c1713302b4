// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ListingFormat.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

// Checks the CSV, JSON and text made from arrangement slots by comparing the whole output. The
// slots come from this helper, which fixes all but the name: 7:3 plays factory slot 0:12 and is
// marked changed, so in the table of names a difference can only come from the name. The second
// test takes the factory slot away again to see how a missing one is written.
ArrangementListing::Slot slotNamed(std::string name) {
    ArrangementListing::Slot slot;
    slot.bank = 7;
    slot.program = 3;
    slot.name = std::move(name);
    slot.factorySlot = ArrangementListing::FactorySlot{0, 12};
    slot.changed = true;
    return slot;
}

// Names that break naive CSV or JSON, and a name of an 8-bit catalogue that is no UTF-8.
TEST(ListingFormat, TrickyNamesComeOutCorrectlyInEveryFormat) {
    // Both expected fields include their own quotes: CSV has them only where the name needs them,
    // JSON around every name.
    struct Case {
        const char* what;
        std::string name;
        std::string csvField;
        std::string jsonString;
    };
    // Bytes that are not valid UTF-8 are read as Latin-1, one letter each: FC becomes C3 BC, and
    // the overlong pair C0 AF becomes C3 80 and C2 AF. The control byte 07 stays raw in CSV but is
    // escaped in JSON.
    const Case cases[] = {
        {"plain", "Grand Piano", "Grand Piano", "\"Grand Piano\""},
        {"comma", "Piano, Bright", "\"Piano, Bright\"", "\"Piano, Bright\""},
        {"quotes", "The \"Big\" One", "\"The \"\"Big\"\" One\"", "\"The \\\"Big\\\" One\""},
        {"backslash", "A\\B", "A\\B", "\"A\\\\B\""},
        {"line break", "Two\nLines", "\"Two\nLines\"", "\"Two\\nLines\""},
        {"control", std::string("Bell\x07", 5), std::string("Bell\x07", 5), "\"Bell\\u0007\""},
        {"UTF-8", "Fl\xC3\xBCgel \xE2\x99\xAA", "Fl\xC3\xBCgel \xE2\x99\xAA",
         "\"Fl\xC3\xBCgel \xE2\x99\xAA\""},
        {"Latin-1", "Fl\xFCgel", "Fl\xC3\xBCgel", "\"Fl\xC3\xBCgel\""},
        {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF", "\"\xC3\x80\xC2\xAF\""},
        {"empty", "", "", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ArrangementListing::Slot> slots{slotNamed(c.name)};
        EXPECT_EQ(ListingFormat::csv(slots),
                  "bank,program,name,factory_bank,factory_program,changed\n7,3," + c.csvField +
                      ",0,12,true\n");
        EXPECT_EQ(ListingFormat::json(slots),
                  "[\n  {\"bank\": 7, \"program\": 3, \"name\": " + c.jsonString +
                      ", \"factory_bank\": 0, \"factory_program\": 12, \"changed\": true}\n]\n");
    }
}

TEST(ListingFormat, ADataOffsetOfNoFactoryProgramLeavesTheFactoryFieldsEmpty) {
    auto slot = slotNamed("");
    // Without a factory slot, CSV keeps its empty columns and JSON its keys, with null.
    slot.factorySlot.reset();
    slot.changed = false;
    const std::vector<ArrangementListing::Slot> slots{slot};
    EXPECT_EQ(ListingFormat::csv(slots),
              "bank,program,name,factory_bank,factory_program,changed\n7,3,,,,false\n");
    EXPECT_EQ(ListingFormat::json(slots),
              "[\n  {\"bank\": 7, \"program\": 3, \"name\": \"\", \"factory_bank\": null, "
              "\"factory_program\": null, \"changed\": false}\n]\n");
    EXPECT_EQ(ListingFormat::json({}), "[]\n");
    // A slot without a name ends right after its number, with no trailing space.
    EXPECT_EQ(ListingFormat::text(slots), "007:003\n");
}

} // namespace
} // namespace tesseler
