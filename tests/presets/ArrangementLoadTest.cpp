// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "TempFolder.h"
#include "presets/ArrangementFileError.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tesseler {
namespace {

// Loads that must say what they did with the file's lines, and refuse what is no arrangement.
class ArrangementLoadTest : public ::testing::Test {
protected:
    // Feeds PresetStore::loadArrangement() awkward files and checks what it reports. SetUp() puts
    // a program into slot 7,0 before each test, so that losing it shows. Where a load must be
    // refused, the test copies store.modified(), gets the error text through refusal() and
    // compares the arrangement with the copy; where it must succeed, the test reads the returned
    // ArrangementLoadReport.
    test::TempFolder temp;
    PresetStore store{temp / "user"};
    const std::filesystem::path file = temp / "in.tessel";

    void SetUp() override {
        // Something of the user's that a bad load would lose.
        PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    }

    // The message of the refusal, or a failure when the load went through.
    std::string refusal(const std::filesystem::path& path) {
        try {
            store.loadArrangement(path);
        } catch (const ArrangementFileError& e) {
            return e.what();
        }
        // ADD_FAILURE() is used because FAIL() returns without a value and so does not compile in
        // a function that returns a string.
        ADD_FAILURE() << "the load went through";
        return {};
    }
};

TEST_F(ArrangementLoadTest, AFileInWhichNoLineCountsChangesNothingAndSaysSo) {
    const auto package = PresetStore::factoryPackageBytes();
    std::string utf16;
    // The string_view leaves out the literal's terminating NUL, which a loop over the array itself
    // would include. Each ASCII character gets a zero byte after it, so "7," becomes 37 00 2C 00,
    // which is little-endian UTF-16.
    for (const char c : std::string_view("7,0,7,38\r\n0,0,7,38\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        const char* what;
        std::string text;
    };
    // In the last case each line fails on its own ground: slot 1,0 is not in the arrangement, and
    // neither -1,-1 nor 7,64 is a factory slot, as bank 7 ends at program 63.
    const Case cases[] = {
        {"empty", ""},
        {"blank lines", "\r\n  \r\n\n"},
        {"the user package file itself", std::string(package.begin(), package.end())},
        {"UTF-16", "\xFF\xFE" + utf16},
        {"a password file", "root:x:0:0:root:/root:/bin/bash\nbin:x:2:2::/bin:/usr/sbin/nologin\n"},
        {"slots or programs that do not exist", "1,0,7,38\r\n7,0,-1,-1\r\n7,0,7,64\r\n"},
    };
    const Presets before = store.modified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeText(file, c.text);
        EXPECT_EQ(refusal(file),
                  "no line of " + file.string() + " names a slot; nothing was changed");
        EXPECT_EQ(store.modified(), before);
    }
}

TEST_F(ArrangementLoadTest, AFileLargerThanAnyArrangementIsRefusedUnread) {
    // A full arrangement is under 4 KB; 1 MiB is the most that is read.
    std::string text = "7,0,7,38\r\n";
    // Spaces pad the one good line to exactly the limit, which is still accepted; they form a
    // second line that is not applied.
    text.resize(PresetStore::largestArrangement, ' ');
    test::writeText(file, text);
    EXPECT_EQ(store.loadArrangement(file).applied, 1u);

    // Another program goes into slot 7,0, because the load above left 2158 there and a second load
    // of the same line would not show.
    PresetStore::assignSlot(store.modified(), 7, 0, 0x61D74, 0x160);
    const Presets before = store.modified();
    test::writeText(file, text + " ");
    EXPECT_EQ(refusal(file), file.string() +
                                 " is larger than any arrangement file (more than 1 MiB); "
                                 "nothing was changed");
    EXPECT_EQ(store.modified(), before);
}

TEST_F(ArrangementLoadTest, WhatIsNoFileIsRefusedWithoutWaitingOnIt) {
    const auto pipe = temp / "pipe.tessel";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(temp / "folder.tessel");
    struct Case {
        std::filesystem::path path;
        const char* kind;
    };
    const Case cases[] = {
        {"/dev/zero", "a device"}, // would fill the memory if read to its end
        {pipe, "a named pipe"},    // would wait for a writer for ever
        {temp / "folder.tessel", "a folder"},
    };
    const Presets before = store.modified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::string message = refusal(c.path);
        EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(std::string(c.kind) + ", not a regular file"), std::string::npos)
            << message;
        EXPECT_EQ(store.modified(), before);
    }
}

TEST_F(ArrangementLoadTest, AByteOrderMarkIsSkippedNotTheFirstLine) {
    // The literal is split because a hex escape takes in all hex digits that follow it: joined,
    // \xBF7 would be one escape too large for a char.
    test::writeText(file, "\xEF\xBB\xBF"
                          "7,1,7,38\r\n");
    const ArrangementLoadReport report = store.loadArrangement(file);
    // Were the mark taken as part of the text, the file's only line would not count and the load
    // would throw.
    EXPECT_EQ(report.applied, 1u);
    EXPECT_EQ(report.skipped(), 0u);
    EXPECT_EQ(report.describeSkipped(), "");
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 1), (PresetEntry{2158, 12, 7, 1}));
}

TEST_F(ArrangementLoadTest, SkippedLinesAreCountedWithTheirReasons) {
    test::writeText(file, "7,1,7,38\r\n"
                          "hello\r\n"
                          "1,0,7,38\r\n"
                          "7,2,-1,-1\r\n"
                          "\r\n"
                          "0,0,7,38\r\n"
                          "7 ,3,7,38\r\n");
    const ArrangementLoadReport report = store.loadArrangement(file);
    EXPECT_EQ(report.applied, 2u);
    EXPECT_EQ(report.notALine.count, 2u);
    EXPECT_EQ(report.notALine.firstLine, 2u);
    EXPECT_EQ(report.noSuchSlot.count, 1u);
    EXPECT_EQ(report.noSuchSlot.firstLine, 3u);
    EXPECT_EQ(report.noFactoryProgram.count, 1u);
    EXPECT_EQ(report.noFactoryProgram.firstLine, 4u);
    EXPECT_EQ(report.describeSkipped(),
              "4 of 6 lines of " + file.string() +
                  " were skipped: 2 lines are not of the form "
                  "BANK,PROGRAM,FROM_BANK,FROM_PROGRAM (first: line 2); 1 line names a slot that "
                  "the arrangement does not have (first: line 3); 1 line names no factory program "
                  "to take (first: line 4). The other lines were loaded.");
    // The lines that counted were applied, on the factory arrangement as always.
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 1).offset, 2158);
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 0, 0).offset, 2158);
    // The file has no line for slot 7,0, so the program from SetUp() gives way to the factory's.
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 0),
              PresetStore::findBySlot(store.factory(), 7, 0));
}

} // namespace
} // namespace tesseler
