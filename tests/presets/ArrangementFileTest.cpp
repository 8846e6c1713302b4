// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "presets/ArrangementFileError.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace tesseler {
namespace {

// Checks how arrangement files are written and read back through PresetStore, each line being
// BANK,PROGRAM,FROM_BANK,FROM_PROGRAM. The fixture gives every test a private folder, a store and
// one file path; savedLines() writes the store's arrangement there and splits it, while load()
// writes given text there and reads it into the store. Tests change store.modified() and compare
// it with store.factory(). The order of the members matters: temp must exist before the store and
// the path that are built from it.
class ArrangementFileTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    PresetStore store{temp / "user"};
    const std::filesystem::path file = temp / "arrangement.tessel";

    std::vector<std::string> savedLines() {
        store.saveArrangement(file);
        const std::string text = test::fileText(file);
        std::vector<std::string> lines;
        // Cuts at each CR LF: for "a\r\nb\r\n" the first pass takes "a" from position 0 and moves
        // on to 3. Text after the last CR LF fails the test, is left out of the result and ends
        // the loop.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            if (end == std::string::npos) {
                break;
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    void load(std::string_view text) {
        test::writeText(file, text);
        store.loadArrangement(file);
    }

    PresetEntry modifiedAt(int bank, int program) {
        return PresetStore::findBySlot(store.modified(), bank, program);
    }
    PresetEntry factoryAt(int bank, int program) {
        return PresetStore::findBySlot(store.factory(), bank, program);
    }
};

TEST_F(ArrangementFileTest, FactoryArrangementNamesEverySlotTwice) {
    const auto lines = savedLines();
    ASSERT_EQ(lines.size(), 203u);
    EXPECT_EQ(lines[0], "7,0,7,0");
    EXPECT_EQ(lines[1], "7,1,7,1");
    // Bank 7 is sorted first and fills indexes 0 to 63, so bank 0 starts at 64 and its program 127
    // is at 64 + 127 = 191.
    EXPECT_EQ(lines[64], "0,0,0,0");
    EXPECT_EQ(lines[202], "128,127,128,127");
    const auto sorted = PresetStore::sortedForDisplay(store.factory());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string slot =
            std::to_string(sorted[k].bank) + "," + std::to_string(sorted[k].program);
        EXPECT_EQ(lines[k], slot + "," + slot);
    }
}

TEST_F(ArrangementFileTest, AssignmentSurvivesSaveAndLoadIntoAFreshStore) {
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    PresetStore::assignSlot(store.modified(), 0, 127, 5018, 1);
    const auto lines = savedLines();
    // The file names the factory slot a program comes from, not its offset: offset 2158 belongs to
    // factory slot 7,38.
    EXPECT_EQ(lines[0], "7,0,7,38");
    EXPECT_EQ(lines[64 + 127], "0,127,128,100");

    test::TempFolder otherTemp;
    PresetStore fresh(otherTemp.path());
    fresh.loadArrangement(file);
    // The whole arrangements can be equal because 12 and 1 are the factory sizes of those offsets;
    // a load takes its sizes from there.
    EXPECT_EQ(fresh.modified(), store.modified());
    EXPECT_EQ(PresetStore::findBySlot(fresh.modified(), 7, 0), (PresetEntry{2158, 12, 7, 0}));
}

TEST_F(ArrangementFileTest, SizesComeFromTheFactoryAndUnknownOffsetsSaveAsMinusOne) {
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 99); // size is not the factory's
    PresetStore::assignSlot(store.modified(), 7, 1, 77, 5);    // no factory program there
    const auto lines = savedLines();
    EXPECT_EQ(lines[0], "7,0,7,38");
    EXPECT_EQ(lines[1], "7,1,-1,-1");

    // Loading starts from the factory arrangement, so slot 7,1 loses offset 77 although its own
    // line is skipped.
    store.loadArrangement(file);
    EXPECT_EQ(modifiedAt(7, 0), (PresetEntry{2158, 12, 7, 0}));
    EXPECT_EQ(modifiedAt(7, 1), factoryAt(7, 1)); // the -1,-1 line is skipped
}

TEST_F(ArrangementFileTest, WhichLinesCount) {
    const PresetEntry program38{2158, 12, 7, 0};
    const PresetEntry untouched = factoryAt(7, 0);
    struct Case {
        const char* what;
        const char* text;
        PresetEntry expected;
    };
    // 4294967334 is 2^32 + 38, so a parser that cut it to 32 bits would read 38 and accept the
    // line.
    const Case cases[] = {
        {"plain", "7,0,7,38\r\n", program38},
        {"no final line break", "7,0,7,38", program38},
        {"LF only", "7,0,7,38\n", program38},
        {"spaces before numbers", " 7, 0,7,38\r\n", program38},
        {"signs", "+7,+0,+7,+38\r\n", program38},
        {"trailing text ignored", "7,0,7,38,99\r\n", program38},
        {"space before a comma", "7 ,0,7,38\r\n", untouched},
        {"three numbers", "7,0,7\r\n", untouched},
        {"no such slot", "1,0,7,38\r\n", untouched},
        {"source is no factory slot", "7,0,1,0\r\n", untouched},
        {"source -1,-1", "7,0,-1,-1\r\n", untouched},
        {"number outside 32 bits", "7,0,7,4294967334\r\n", untouched},
        {"empty lines only", "\r\n\r\n\n", untouched},
        {"empty file", "", untouched},
        {"second line for a slot wins", "7,0,7,38\r\n7,0,0,0\r\n", factoryAt(0, 0)},
        {"bad line between good ones", "7,0,0,0\r\nx\r\n7,0,7,38\r\n", program38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker with offset 1 and size 1 goes in first: after a refusal it must still be there,
        // after a load it must be gone.
        PresetStore::assignSlot(store.modified(), 7, 0, 1, 1);
        PresetStore::assignSlot(store.modified(), 7, 1, 1, 1); // never in a file: back to factory
        // A file in which no line counts is refused whole and changes nothing.
        const bool refused = c.expected == untouched;
        if (refused) {
            EXPECT_THROW(load(c.text), ArrangementFileError);
        } else {
            load(c.text);
        }
        // factoryAt(0, 0) carries its own slot numbers, so the expected entry is moved to bank 7,
        // program 0 before it is compared.
        PresetEntry expected = refused ? PresetEntry{1, 1, 7, 0} : c.expected;
        expected.bank = 7;
        expected.program = 0;
        EXPECT_EQ(modifiedAt(7, 0), expected);
        EXPECT_EQ(modifiedAt(7, 1), refused ? (PresetEntry{1, 1, 7, 1}) : factoryAt(7, 1));
        EXPECT_EQ(store.modified().entries.size(), 203u);
        EXPECT_EQ(store.modified().directoryPosition, store.factory().directoryPosition);
        EXPECT_EQ(store.modified().statsWord3, store.factory().statsWord3);
    }
}

TEST_F(ArrangementFileTest, RandomBytesOnlyEverAssignFactoryPrograms) {
    std::mt19937 random(1234);
    for (int round = 0; round < 100; ++round) {
        std::string text(random() % 3000, ' ');
        for (char& ch : text) {
            const char interesting[] = "0123456789,,,\r\n\n-+ 7";
            // Three in four characters come from the 20 listed ones or the literal's terminating
            // NUL, hence 21; the others are arbitrary bytes.
            ch = random() % 4 ? interesting[random() % 21] : static_cast<char>(random());
        }
        try {
            load(text);
        } catch (const ArrangementFileError&) {
            // No line counted: nothing changed, which the next round checks as well.
        }
        ASSERT_EQ(store.modified().entries.size(), 203u);
        for (std::size_t k = 0; k < 203; ++k) {
            const PresetEntry& e = store.modified().entries[k];
            EXPECT_EQ(e.bank, store.factory().entries[k].bank);
            EXPECT_EQ(e.program, store.factory().entries[k].program);
            // Looking the offset up in the factory arrangement shows that a program assigned by a
            // load exists there with the same size.
            EXPECT_EQ(PresetStore::findByOffset(store.factory(), e.offset).size, e.size);
        }
    }
}

TEST_F(ArrangementFileTest, FileErrorsCarryCauseAndNameAndChangeNothing) {
    // Makes the arrangement differ from the factory's, so a failed load that reset it would be
    // noticed.
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    const Presets before = store.modified();
    try {
        store.loadArrangement(temp / "missing.tessel");
        FAIL() << "no error";
    } catch (const ArrangementFileError& e) {
        EXPECT_EQ(e.file(), temp / "missing.tessel");
        EXPECT_FALSE(e.cause().empty());
        EXPECT_NE(std::string(e.what()).find("missing.tessel"), std::string::npos);
    }
    EXPECT_EQ(store.modified(), before);

    EXPECT_THROW(store.saveArrangement(temp / "no" / "such" / "folder.tessel"),
                 ArrangementFileError);
    EXPECT_THROW(store.loadArrangement(temp.path()), ArrangementFileError);

    // A save that fails (here: the file size limit stops the write) keeps the file that was there.
    test::writeText(file, "7,0,0,0\r\n");
    {
        // An arrangement of 203 lines, each at least nine bytes long, cannot fit the limit of 100,
        // so the write fails. The limit lives only inside this block.
        const test::FileSizeLimit limit(100);
        EXPECT_THROW(store.saveArrangement(file), ArrangementFileError);
    }
    EXPECT_EQ(test::fileText(file), "7,0,0,0\r\n");
}

} // namespace
} // namespace tesseler
