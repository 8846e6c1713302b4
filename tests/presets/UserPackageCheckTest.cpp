// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/UserPackageCheck.h"

#include "FileContents.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using Reason = UserPackageReplacement::Reason;
using Bytes = std::vector<std::uint8_t>;

// Byte position of the program directory in the package, 0x30010. A header of 128 bytes stands
// before the entries, so a change at directory + 12 is reported at 0x3001C and the first entry
// starts at 196752.
constexpr std::size_t directory = 196624;
// An entry takes 10 bytes: the offset word at +0, the size from +4 and the slot word at +6. Entry
// 47 starts at 196752 + 470 = 197222. The slot word holds the program in its low seven bits and
// the bank above them, so flipping 0x05 in byte +7 flips bits 1 and 3 of the bank: 7 becomes 13.
constexpr std::size_t entryAt(std::size_t k) {
    return directory + 128 + 10 * k;
}
constexpr std::size_t sevenZero = 47;   // the factory entry of bank 7, program 0
constexpr std::int32_t piano = 0x61D74; // its program
// Offset of the 12-byte program the factory gives to bank 7, program 38. In hexadecimal it is
// 0x86E, the form the expected details print.
constexpr std::int32_t sevenThirtyEight = 2158;

// The user package file after `tesseler assign 7:0 7:38`, and a store that wrote it.
class UserPackageCheckTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    const Bytes package = PresetStore::factoryPackageBytes();
    Presets factory;
    Bytes assigned;

    void SetUp() override {
        factory.readDirectory(package);
        // The subfolder keeps this store's files apart from the modified.bin that a test writes
        // straight into temp.
        PresetStore store(temp / "setup");
        PresetStore::assignSlot(store.modified(), 7, 0, sevenThirtyEight, 12);
        // If this fails, GoogleTest skips the test body, so no test runs with an empty `assigned`.
        ASSERT_TRUE(store.writeUserPackage().written());
        assigned = test::fileBytes(store.userPackagePath());
    }

    // The message dereferences the finding. That works because GoogleTest evaluates the streamed
    // part only when the expectation fails, which is just when there is a finding.
    bool passes(const Bytes& bytes) const {
        const auto finding = UserPackageCheck(package, factory).check(bytes);
        EXPECT_FALSE(finding) << finding->detail.english();
        return !finding;
    }
};

// One way to spoil the assigned file and what the store must report about it. Both table tests
// apply spoil and compare reason; the other expectations serve the start-up test, where the slots
// come from the damaged file and not from memory.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> spoil;
    Reason reason;
    // Part of the English detail, looked up with find(), so the full text may say more around it.
    const char* detail;
    std::size_t carried;  // slots carried over from the damaged file
    bool sevenZeroIntact; // 7:0 still names 7:38's program in the damaged file
};

// Writes the word least significant byte first, as the directory stores it: 2159 = 0x86F becomes
// 6F 08 00 00.
void setWord(Bytes& bytes, std::size_t at, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

// The first row gives the factory length: 307216 + 610304 = 917520 bytes. The cut lies behind the
// directory, whose 203 entries of 10 bytes end at 198782, so no slot is lost. Damage outside the
// entries leaves 203 slots as well, while a damaged entry costs its one slot and leaves 202.
const Damage damages[] = {
    {"cut at 307216 bytes", [](Bytes& b) { b.resize(307216); }, Reason::WrongLength,
     "610304 bytes shorter than the factory package", 203, true},
    {"extended by 1024 bytes", [](Bytes& b) { b.resize(b.size() + 1024, 0xFF); },
     Reason::WrongLength, "1024 bytes longer than the factory package", 203, true},
    {"package magic changed", [](Bytes& b) { b[1] = 'k'; }, Reason::HeaderChanged,
     "package magic differs at package position 0x1", 203, true},
    {"base address changed", [](Bytes& b) { b[5] = 0x04; }, Reason::HeaderChanged,
     "base address 0x07F20400 instead of 0x07F20000", 203, true},
    {"reserved byte set", [](Bytes& b) { b[15] = 1; }, Reason::HeaderChanged,
     "reserved byte at package position 0xF is not 0x00", 203, true},
    {"one byte of program data changed", [](Bytes& b) { b[0x7A120] ^= 0x01; },
     Reason::ProgramDataChanged, "program data differs at package position 0x7A120", 203, true},
    {"firmware before the directory changed", [](Bytes& b) { b[0x100] ^= 0x80; },
     Reason::ProgramDataChanged, "firmware image differs at package position 0x100", 203, true},
    {"third statistics word changed", [](Bytes& b) { b[directory + 12] ^= 1; },
     Reason::ProgramDataChanged, "program directory header differs at package position 0x3001C",
     203, true},
    {"an entry naming no factory program", [](Bytes& b) { setWord(b, entryAt(0), 2159); },
     Reason::UnknownProgram, "bank 7, program 38 names no factory program: offset 0x86F, size 12",
     202, true},
    {"a factory offset with another size", [](Bytes& b) { b[entryAt(sevenZero) + 4] = 13; },
     Reason::UnknownProgram, "bank 7, program 0 names no factory program: offset 0x86E, size 13",
     202, false},
    {"a slot moved to another bank", [](Bytes& b) { b[entryAt(100) + 7] ^= 0x05; },
     Reason::SlotChanged, "entry 100 names bank 13, program 57 where the factory has bank 7", 202,
     true},
    {"a repeated slot",
     // entry 100 takes the slot word of entry 47: the first 7:0 wins, entry 100's slot is lost
     [](Bytes& b) {
         // Starting at +6 skips offset and size, so entry 100 keeps its own program and only its
         // slot becomes 7:0.
         std::copy_n(b.begin() + entryAt(sevenZero) + 6, 4, b.begin() + entryAt(100) + 6);
     },
     Reason::RepeatedSlot, "bank 7, program 0", 202, true},
};

// Start-up (and Reset): the damaged file is kept aside and the arrangement it still holds goes
// into a fresh copy of the factory package.
TEST_F(UserPackageCheckTest, DamagedFileIsSetAsideAndItsSlotsCarriedOver) {
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // A new folder for each row, so that a file set aside in one case cannot turn up in the
        // next.
        test::TempFolder caseTemp;
        const std::filesystem::path file = caseTemp / "modified.bin";
        Bytes bad = assigned;
        d.spoil(bad);
        test::writeBytes(file, bad);

        // Opening the store is what runs the check and the repair; nothing else is called before
        // the report is read.
        const PresetStore store(caseTemp.path());
        const auto& replacement = store.replacedUserPackage();
        ASSERT_TRUE(replacement);
        // movedTo is read below, so a replacement that failed has to end the test here, with its
        // reason printed.
        ASSERT_TRUE(replacement->replaced) << replacement->failure.english();
        EXPECT_EQ(replacement->reason, d.reason);
        EXPECT_NE(replacement->detail.english().find(d.detail), std::string::npos)
            << replacement->detail.english();
        EXPECT_EQ(test::fileBytes(replacement->movedTo), bad);
        EXPECT_EQ(replacement->carriedOver, d.carried);
        EXPECT_EQ(replacement->slots, 203u);
        EXPECT_NE(replacement->describe().find(std::to_string(d.carried) +
                                               " of 203 slots were carried over"),
                  std::string::npos)
            << replacement->describe();

        const Bytes now = test::fileBytes(file);
        EXPECT_TRUE(passes(now));
        // When 7:0 itself is damaged it falls back to the factory's program and size. Only the row
        // that writes size 13 does this.
        const PresetEntry expected{d.sevenZeroIntact ? sevenThirtyEight : piano,
                                   d.sevenZeroIntact ? 12 : 0x160, 7, 0};
        EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 0), expected);
        Presets inFile;
        inFile.readDirectory(now);
        // File and memory must agree after the repair, or the store would show slots that the file
        // does not hold.
        EXPECT_EQ(inFile, store.modified());
        // Slots not carried over are the factory's, as they were in the assigned file.
        EXPECT_EQ(now == assigned, d.sevenZeroIntact);
    }
}

// Download: the same damage found between writing and sending is never sent; the arrangement in
// memory, unsaved changes included, goes into the fresh copy.
TEST_F(UserPackageCheckTest, DamagedFileIsNotSentAndTheArrangementInMemoryCarriedOver) {
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        test::TempFolder caseTemp;
        const std::filesystem::path file = caseTemp / "modified.bin";
        test::writeBytes(file, assigned);
        PresetStore store(caseTemp.path());
        ASSERT_FALSE(store.replacedUserPackage());
        // The store has opened a valid file and written it itself. The damage comes after that, so
        // it is left to the check before the download to find it.
        ASSERT_TRUE(store.writeUserPackage().written());
        Bytes bad = assigned;
        d.spoil(bad);
        test::writeBytes(file, bad);
        PresetStore::assignSlot(store.modified(), 0, 0, sevenThirtyEight, 12); // not written
        // Copied after the unsaved assignment and before the download, to serve as the reference
        // for both the memory and the repaired file.
        const Presets inMemory = store.modified();

        // The call that finds the damage returns nothing to send, although it has put a valid file
        // in place by the time it returns.
        EXPECT_FALSE(store.readUserPackageForDownload());
        const auto& replacement = store.replacedUserPackage();
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(replacement->replaced) << replacement->failure.english();
        EXPECT_EQ(replacement->reason, d.reason);
        EXPECT_EQ(test::fileBytes(replacement->movedTo), bad);
        // 203 even for the rows whose carried is 202: the slots come from memory, where no entry
        // was damaged.
        EXPECT_EQ(replacement->carriedOver, 203u);
        EXPECT_EQ(store.modified(), inMemory);

        const Bytes now = test::fileBytes(file);
        EXPECT_TRUE(passes(now));
        Presets inFile;
        inFile.readDirectory(now);
        // The repair thus also puts the unsaved assignment of 0:0 on disk.
        EXPECT_EQ(inFile, inMemory);
        // The second attempt meets the fresh copy and returns its bytes. It also clears the report
        // of the earlier replacement, as the last expectation checks.
        const auto sent = store.readUserPackageForDownload();
        EXPECT_EQ(sent, now);
        EXPECT_FALSE(store.replacedUserPackage());
    }
}

TEST_F(UserPackageCheckTest, ValidFilePassesUntouched) {
    const std::filesystem::path file = temp / "modified.bin";
    test::writeBytes(file, assigned);
    // Set an hour back, so that even a rewrite with identical bytes would show as a newer time.
    const auto stamp = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, stamp);

    PresetStore store(temp.path());
    EXPECT_FALSE(store.replacedUserPackage());
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 0).offset, sevenThirtyEight);
    EXPECT_EQ(store.readUserPackageForDownload(), assigned);
    EXPECT_FALSE(store.replacedUserPackage());
    store.reloadModified();
    EXPECT_FALSE(store.replacedUserPackage());

    EXPECT_EQ(test::fileBytes(file), assigned);
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                            std::filesystem::directory_iterator()),
              3); // the file, its lock file and the set-up folder: nothing set aside
}

// The first entry of a slot decides; only factory programs in factory slots are carried.
TEST_F(UserPackageCheckTest, CarryOverTakesTheFirstEntryOfASlotWhenItNamesAFactoryProgram) {
    const UserPackageCheck check(package, factory);
    const PresetEntry last = factory.entries.back();
    // The fields are offset, size, bank and program. The order of the rows matters: the first
    // entry of a slot uses the slot up even when it is rejected, so 7:1 does not get the piano
    // from the fourth row.
    const std::vector<PresetEntry> entries = {
        {last.offset, last.size, 7, 0},   // carried
        {sevenThirtyEight, 12, 7, 0},     // a later 7:0: ignored
        {sevenThirtyEight, 13, 7, 1},     // no factory program: 7:1 stays the factory's
        {piano, 0x160, 7, 1},             // a later 7:1: ignored all the same
        {sevenThirtyEight, 12, 1, 0},     // no factory slot
        {sevenThirtyEight, 12, 128, 127}, // carried
    };
    const UserPackageCheck::CarriedOver carried = check.carryOver(entries);
    EXPECT_EQ(carried.slots, 2u);
    // Starts from the factory arrangement because slots that are not carried keep their factory
    // program; two of the six entries change it.
    Presets expected = factory;
    PresetStore::assignSlot(expected, 7, 0, last.offset, last.size);
    PresetStore::assignSlot(expected, 128, 127, sevenThirtyEight, 12);
    EXPECT_EQ(carried.arrangement, expected);
    EXPECT_TRUE(passes(check.packageWith(carried.arrangement)));
}

} // namespace
} // namespace tesseler
