// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <functional>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using Status = PackageWriteOutcome::Status;

class PackageWriterTest : public ::testing::Test {
protected:
    // The order of these members matters: they are initialised from top to bottom, and store needs
    // the folder while file needs store. Destruction runs the other way, so the folder outlives
    // the store that uses it.
    test::TempFolder temp;
    PresetStore store{temp.path()};
    const std::filesystem::path file = store.userPackagePath();
    const std::vector<std::uint8_t> package = PresetStore::factoryPackageBytes();

    // Writes and returns the outcome together with what went to stdout.
    std::pair<PackageWriteOutcome, std::string> write() {
        ::testing::internal::CaptureStdout();
        // The outcome is kept in a variable so that the write has finished before the captured
        // output is collected.
        PackageWriteOutcome outcome = store.writeUserPackage();
        return {outcome, ::testing::internal::GetCapturedStdout()};
    }
};

TEST_F(PackageWriterTest, FactoryArrangementRewritesTheSameBytes) {
    // Nothing was assigned since the store was created, so writing must give back the factory
    // package byte for byte and print nothing.
    const auto [outcome, printed] = write();
    EXPECT_TRUE(outcome.written());
    EXPECT_EQ(outcome.file, file);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(test::fileBytes(file), package);
    EXPECT_FALSE(std::filesystem::exists(temp / "modified.bin.partial"));
}

TEST_F(PackageWriterTest, OneAssignmentChangesExactlyItsEntry) {
    // The arguments are bank, program, offset and the second entry field. Slot 7:0 keeps its place
    // in the directory and takes over what 7:38 holds.
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    ASSERT_TRUE(write().first.written());
    const std::vector<std::uint8_t> after = test::fileBytes(file);
    ASSERT_EQ(after.size(), 917520u);
    std::vector<std::uint8_t> expected = package;
    // The ten bytes are offset 2158 (0x86E), 12, and the slot word 0x380, which stays as it was.
    // They replace entry 47 at byte 197222; comparing the whole file shows that nothing else
    // moved.
    const std::uint8_t entry[] = {0x6E, 0x08, 0x00, 0x00, 0x0C, 0x00, 0x80, 0x03, 0x00, 0x00};
    std::copy(std::begin(entry), std::end(entry), expected.begin() + 197222);
    EXPECT_EQ(after, expected);
}

TEST_F(PackageWriterTest, RewriteThenReloadGivesTheSameEntries) {
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    PresetStore::assignSlot(store.modified(), 128, 127, 5018, 1);
    PresetStore::assignSlot(store.modified(), 0, 5, 0x61D74, 0x160);
    // This copy is taken after the three assignments and before the write, as the state the file
    // should hold.
    const Presets written = store.modified();
    ASSERT_TRUE(write().first.written());
    // This change is not written, so the reload has to drop it.
    PresetStore::assignSlot(store.modified(), 7, 1, 1, 1);
    store.reloadModified();
    EXPECT_EQ(store.modified(), written);
    // A second store on the same folder has just the file to go by, so equality here shows that
    // the changes reached the disk.
    EXPECT_EQ(PresetStore(temp.path()).modified(), written);
}

TEST_F(PackageWriterTest, RefusalsPrintTheirMessageAndLeaveTheFile) {
    struct Case {
        const char* what;
        // A case spoils either the bytes on disk or the arrangement in memory. The write must
        // notice that the two no longer belong together, whichever side changed.
        std::function<void(PresetStore&, std::vector<std::uint8_t>&)> change;
        Status status;
        const char* printed;
    };
    const Case cases[] = {
        {"third statistics word differs", [](auto&, auto& bytes) { bytes[196624 + 12] ^= 1; },
         Status::MismatchingBankStatistics, "mismatching bank statistics\n"},
        {"count differs", [](auto&, auto& bytes) { bytes[196624 + 8] = 202; },
         Status::MismatchingBankStatistics, "mismatching bank statistics\n"},
        {"first statistics word differs", [](auto& s, auto&) { s.modified().statsWord1 = 4; },
         Status::MismatchingBankStatistics, "mismatching bank statistics\n"},
        {"arrangement never filled", [](auto& s, auto&) { s.modified() = Presets{}; },
         Status::NotRz4k, "not Rz4k\n"},
        {"directory moved", [](auto& s, auto&) { s.modified().directoryPosition += 1; },
         Status::NotRz4k, "not Rz4k\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the good file again, so that a change made in memory by the previous case does not
        // carry over.
        store.reloadModified();
        // With a pending assignment the new content would differ from the file, so a write that
        // went ahead in spite of the refusal would show.
        PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
        std::vector<std::uint8_t> bytes = package;
        c.change(store, bytes);
        test::writeBytes(file, bytes);

        const auto [outcome, printed] = write();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(test::fileBytes(file), bytes);
        // Puts the good package back, because the next case starts by reloading it.
        test::writeBytes(file, package);
    }
}

TEST_F(PackageWriterTest, RemovedFileIsNotCreated) {
    // The store created the file when it was constructed. Writing replaces an existing file and
    // does not bring back a deleted one.
    std::filesystem::remove(file);
    const auto [outcome, printed] = write();
    EXPECT_EQ(outcome.status, Status::CannotOpen);
    EXPECT_EQ(printed, "cannot open file to write\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PackageWriterTest, IoErrorsNameTheFileAndKeepTheOldOne) {
    // A file too short for the entries it should hold.
    std::vector<std::uint8_t> cut(package.begin(), package.begin() + 196624 + 128 + 10 * 202);
    test::writeBytes(file, cut);
    // The names are not const because the second half of the test assigns new results to them.
    auto [outcome, printed] = write();
    EXPECT_EQ(outcome.status, Status::IoError);
    EXPECT_EQ(printed, "");
    // An I/O error prints nothing, so the path has to appear in the text of the outcome.
    EXPECT_NE(outcome.describe().find(file.string()), std::string::npos);
    EXPECT_FALSE(outcome.cause.english().empty());
    EXPECT_EQ(test::fileBytes(file), cut);

    // The new file cannot be written beside the old one (the file size limit stops it).
    test::writeBytes(file, package);
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    {
        // The limit of 4096 bytes is far below the 917520 to be written. It lives in its own
        // block, so it covers the write and not the checks after it.
        const test::FileSizeLimit limit(4096);
        std::tie(outcome, printed) = write();
    }
    EXPECT_EQ(outcome.status, Status::IoError);
    EXPECT_NE(outcome.describe().find("modified.bin"), std::string::npos) << outcome.describe();
    // The old package is still whole and without the assignment, so the failed attempt did not
    // write into the file itself.
    EXPECT_EQ(test::fileBytes(file), package);
}

} // namespace
} // namespace tesseler
