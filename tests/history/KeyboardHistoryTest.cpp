// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/KeyboardHistory.h"

#include "FileContents.h"
#include "TempFolder.h"
#include "history/HistoryFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using Ending = DownloadOutcome::Ending;

// Builds an entry that differs from another one by its minute: the minute moves the time on from
// 04:00 UTC and also becomes the program number of the last slot. With minute 24 the time is 04:24
// and the slot is 0:24.
HistoryEntry download(const std::string& keyboard, DownloadOutcome outcome, int minute = 0,
                      std::string file = {}) {
    HistoryEntry entry;
    entry.when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{4} +
                 std::chrono::minutes{minute};
    entry.keyboard = keyboard;
    entry.model = 2;
    entry.outcome = std::move(outcome);
    entry.file = std::move(file);
    // The slots cover values that a careless format could lose: a bank of 128, a program of 100
    // and a negative size. The remainder keeps the program number within 0 to 127.
    entry.slots = {{2158, 12, 7, 0},
                   {5018, 1, 128, 100},
                   {401780, -352, 0, static_cast<std::int32_t>(minute % 128)}};
    return entry;
}

DownloadOutcome complete() {
    return {Ending::complete, 896, 896, std::nullopt, ""};
}
// Two frames accepted means that the third was refused, which outcomeText() reports as frame 3.
DownloadOutcome rejectedAt3() {
    return {Ending::failed, 896, 2, 0x24, "ERR_VERIFY"};
}
DownloadOutcome unansweredAt5() {
    return {Ending::failed, 896, 4, std::nullopt, "No reply"};
}
// Here the accepted count itself appears in the text, "after 12 of 896 frames", with no step to
// the next frame as for a failure.
DownloadOutcome stoppedAfter12() {
    return {Ending::stopped, 896, 12, std::nullopt, "stopped on request"};
}

// Turns the file's bytes into a string unchanged, so that comparisons also cover control
// characters and bytes that are no valid text.
std::string text(const std::filesystem::path& path) {
    const auto bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Finds damaged histories by the prefix of their names. The history in use does not match it: a
// test below expects an empty result while that file is in the folder.
std::vector<std::filesystem::path> setAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("keyboard-history-"))
            found.push_back(entry.path());
    return found;
}

class KeyboardHistoryTest : public testing::Test {
protected:
    // Has to come before `history`, which is built from its path.
    TempFolder dir;
    KeyboardHistory history{dir.path()};
};

// What each keyboard holds after a series of downloads, as read back from the file by another
// object (another process would see the same).
TEST_F(KeyboardHistoryTest, RecordedDownloadsTellWhatEachKeyboardHolds) {
    // The expected state of one keyboard: its name as stored, the state and text of its last
    // download, and how many downloads are kept for it.
    struct Expected {
        std::string keyboard;
        bool halfWritten;
        std::string lastOutcome;
        std::size_t downloads;
    };
    struct Case {
        const char* what;
        std::vector<HistoryEntry> downloads;
        std::vector<Expected> keyboards; // most recent first
    };
    // Only the last download decides whether a keyboard is half written: a complete one after a
    // failure clears the mark, a stopped one after a complete one sets it. With downloads at
    // minutes 1 to 4 shared by two keyboards, the one used at minute 4 comes first. The byte E9,
    // no valid UTF-8 by itself, comes back as C3 A9, the same letter read as Latin-1.
    const Case cases[] = {
        {"one complete download",
         {download("Bench Keys", complete(), 1, "/home/me/live.tessel")},
         {{"Bench Keys", false, "complete", 1}}},
        {"refused at frame 3",
         {download("Bench Keys", rejectedAt3())},
         {{"Bench Keys", true, "failed at frame 3 of 896 (ERR_VERIFY, status 0x24)", 1}}},
        {"unanswered at frame 5",
         {download("Bench Keys", unansweredAt5())},
         {{"Bench Keys", true, "failed at frame 5 of 896 (No reply)", 1}}},
        {"stopped by the user",
         {download("Bench Keys", stoppedAfter12())},
         {{"Bench Keys", true, "stopped by the user after 12 of 896 frames", 1}}},
        {"a failure, then a complete download",
         {download("Bench Keys", rejectedAt3(), 1), download("Bench Keys", complete(), 2)},
         {{"Bench Keys", false, "complete", 2}}},
        {"a complete download, then a stopped one",
         {download("Bench Keys", complete(), 1), download("Bench Keys", stoppedAfter12(), 2)},
         {{"Bench Keys", true, "stopped by the user after 12 of 896 frames", 2}}},
        {"two keyboards, each its own",
         {download("Aaa Synth", rejectedAt3(), 1), download("Bench Keys", complete(), 2),
          download("Aaa Synth", complete(), 3), download("Bench Keys", unansweredAt5(), 4)},
         {{"Bench Keys", true, "failed at frame 5 of 896 (No reply)", 2},
          {"Aaa Synth", false, "complete", 2}}},
        {"a name that is no UTF-8, and one with quotes",
         {download("Tavrin \xE9", complete(), 1), download("say \"hi\"\\", rejectedAt3(), 2)},
         {{"say \"hi\"\\", true, "failed at frame 3 of 896 (ERR_VERIFY, status 0x24)", 1},
          {"Tavrin \xC3\xA9", false, "complete", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without a history, since the counts and the order of keyboards would
        // otherwise include earlier cases.
        std::filesystem::remove(history.path());
        for (const HistoryEntry& entry : c.downloads) {
            const auto recorded = history.record(entry);
            EXPECT_TRUE(recorded.recorded);
            // The optional is dereferenced only if the check fails, which is when it holds a text.
            EXPECT_FALSE(recorded.problem) << *recorded.problem;
        }
        const auto contents = KeyboardHistory(dir.path()).read();
        EXPECT_FALSE(contents.problem);
        // The loop below indexes both lists with one counter, so unequal sizes must end the test
        // here.
        ASSERT_EQ(contents.keyboards.size(), c.keyboards.size());
        for (std::size_t k = 0; k < c.keyboards.size(); ++k) {
            const KeyboardRecord& keyboard = contents.keyboards[k];
            EXPECT_EQ(keyboard.name, c.keyboards[k].keyboard);
            EXPECT_EQ(keyboard.halfWritten(), c.keyboards[k].halfWritten);
            EXPECT_EQ(keyboard.last().outcomeText(), c.keyboards[k].lastOutcome);
            EXPECT_EQ(keyboard.downloads.size(), c.keyboards[k].downloads);
            // Compares addresses: find() has to return the element within `contents` itself, not a
            // copy or another keyboard of equal content.
            EXPECT_EQ(contents.find(c.keyboards[k].keyboard), &keyboard);
        }
        // Everything recorded comes back as it was, in order.
        for (const HistoryEntry& entry : c.downloads) {
            // Looks up by the name as it was given to record(). For the name with the byte E9 the
            // stored name differs, and find() must still lead to it.
            const KeyboardRecord* keyboard = contents.find(entry.keyboard);
            ASSERT_NE(keyboard, nullptr);
            const auto same = std::find_if(keyboard->downloads.begin(), keyboard->downloads.end(),
                                           [&](const HistoryEntry& e) {
                                               // The name may have been converted on the way to the
                                               // file, so the copy takes the stored one; the
                                               // remaining fields must match exactly.
                                               HistoryEntry expected = entry;
                                               expected.keyboard = keyboard->name;
                                               return e == expected;
                                           });
            EXPECT_NE(same, keyboard->downloads.end()) << entry.utcText();
        }
    }
}

TEST_F(KeyboardHistoryTest, TheHistoryKeepsTheLastDownloadsOfTheLastKeyboards) {
    // Downloads at minutes 0 to 24 go in, five more than are kept. The oldest left is therefore
    // the one of minute 5 and the newest that of minute 24.
    for (int n = 0; n < 25; ++n)
        ASSERT_TRUE(history.record(download("Bench Keys", complete(), n)).recorded);
    auto contents = history.read();
    ASSERT_EQ(contents.keyboards.size(), 1u);
    ASSERT_EQ(contents.keyboards[0].downloads.size(), KeyboardHistory::downloadsKept);
    // The helper is called here for its time alone, so the empty keyboard name plays no part.
    EXPECT_EQ(contents.keyboards[0].downloads.front().when, download("", complete(), 5).when);
    EXPECT_EQ(contents.keyboards[0].last().when, download("", complete(), 24).when);

    // These entries all carry minute 0, earlier than the last one of Bench Keys at minute 24, yet
    // Bench Keys is dropped. What counts is the order of recording, not the time in the entry.
    // Three names more than the limit push out Keys 0 to Keys 2 as well, so Keys 3 is the oldest
    // left.
    for (std::size_t n = 0; n < KeyboardHistory::keyboardsKept + 3; ++n)
        ASSERT_TRUE(history.record(download("Keys " + std::to_string(n), complete())).recorded);
    contents = history.read();
    ASSERT_EQ(contents.keyboards.size(), KeyboardHistory::keyboardsKept);
    EXPECT_EQ(contents.keyboards.front().name,
              "Keys " + std::to_string(KeyboardHistory::keyboardsKept + 2));
    EXPECT_EQ(contents.find("Bench Keys"), nullptr) << "the one downloaded to longest ago goes";
    EXPECT_EQ(contents.find("Keys 2"), nullptr);
    EXPECT_NE(contents.find("Keys 3"), nullptr);
    // The history is full at this point in its number of keyboards, which makes this a bound on
    // its size with these short slot lists.
    EXPECT_LT(std::filesystem::file_size(history.path()), 1'000'000u);
}

// Whatever the file holds, reading it and recording a download go on: a damaged file is moved
// aside as it was, said so once, and a new history begun.
TEST_F(KeyboardHistoryTest, ADamagedHistoryIsSetAsideAndANewOneBegun) {
    // A valid file with one keyboard and one download at 04:00. Most damaged variants below are
    // made by changing one piece of it, so they get past the checks that come before the broken
    // spot.
    const std::string good =
        HistoryFormat::encode({{"Bench Keys", {download("Bench Keys", complete())}}});
    // Replaces the first occurrence only. The expectation names the missing piece if the encoder's
    // layout changes; std::string::replace would then throw, as the position is npos.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The cases go from files that do not parse to files that parse but contradict themselves,
    // such as a complete download with 3 of 896 frames accepted. The 100000 open brackets would
    // exhaust the stack of a parser that recurses without a depth limit. In the case without
    // downloads, the real list is renamed to "x" behind an empty one.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not JSON", "modified.bin\n\x01\x02"},
        {"another program's JSON", "{\"keyboards\": []}"},
        {"a list at the top", "[1, 2]"},
        {"a version that is no number", replaced("\"version\": 1", "\"version\": \"one\"")},
        {"keyboards not a list", replaced("\"keyboards\": [", "\"keyboards\": {\"x\": [")},
        {"a slot of three numbers", replaced("[7, 0, 2158, 12]", "[7, 0, 2158]")},
        {"a bank beyond 255", replaced("[7, 0, 2158, 12]", "[700, 0, 2158, 12]")},
        {"a time that is none", replaced("2026-12-18T04:00:00Z", "yesterday")},
        {"a day that is none", replaced("2026-12-18T04:00:00Z", "2026-02-30T04:00:00Z")},
        {"an unknown outcome", replaced("\"complete\"", "\"fine\"")},
        {"complete with frames unaccepted",
         replaced("\"frames_accepted\": 896", "\"frames_accepted\": 3")},
        {"a keyboard without downloads",
         replaced("\"downloads\": [", "\"downloads\": [], \"x\": [")},
        {"nested without end", std::string(100000, '[')},
        {"text after the end", good + "}"},
    };
    for (const auto& [what, contents] : cases) {
        SCOPED_TRACE(what);
        // Files set aside by earlier cases go first, so that the count of one below belongs to
        // this case.
        for (const auto& old : setAside(dir.path()))
            std::filesystem::remove(old);
        writeBytes(history.path(), {contents.begin(), contents.end()});

        // Reading is enough to move the file aside; no download has to be recorded for it.
        const auto read = history.read();
        EXPECT_TRUE(read.keyboards.empty());
        ASSERT_TRUE(read.problem);
        EXPECT_THAT(*read.problem, HasSubstr("was damaged"));
        const auto aside = setAside(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_THAT(aside[0].filename().string(), testing::EndsWith("-damaged.json"));
        // Compares the whole content, so nothing may be repaired, cut or converted while the file
        // is moved.
        EXPECT_EQ(text(aside[0]), contents) << "kept as it was";
        // The message has to give the full path, by which the user can find the old file.
        EXPECT_THAT(*read.problem, HasSubstr(aside[0].string()));

        // The damaged file is gone from its place after the read, so record() starts from no
        // history and has no problem to report.
        const auto recorded = history.record(download("Aaa Synth", rejectedAt3()));
        EXPECT_TRUE(recorded.recorded);
        EXPECT_FALSE(recorded.problem) << "told once";
        const auto after = history.read();
        ASSERT_EQ(after.keyboards.size(), 1u);
        EXPECT_TRUE(after.keyboards[0].halfWritten());
    }
}

// A download recorded on a damaged file is still recorded, and the user is told about the file.
TEST_F(KeyboardHistoryTest, RecordingOverADamagedFileSaysSoAndRecords) {
    // There is no read() before the record here, so record() has to find the damage itself and
    // still write. That is why `recorded` and `problem` are both set, a pair that callers must
    // expect.
    writeBytes(history.path(), {'{'});
    const auto recorded = history.record(download("Bench Keys", complete()));
    EXPECT_TRUE(recorded.recorded);
    ASSERT_TRUE(recorded.problem);
    EXPECT_THAT(*recorded.problem, HasSubstr("moved to"));
    EXPECT_EQ(history.read().keyboards.size(), 1u);
}

// A later version's history is never overwritten with this one's.
TEST_F(KeyboardHistoryTest, ALaterVersionsHistoryIsLeftAlone) {
    std::string later =
        HistoryFormat::encode({{"Bench Keys", {download("Bench Keys", complete())}}});
    // 12 is the length of the text being replaced, quotes, colon, space and digit included. If it
    // were not found, replace() would throw and end the test.
    later.replace(later.find("\"version\": 1"), 12, "\"version\": 2");
    writeBytes(history.path(), {later.begin(), later.end()});
    const auto read = history.read();
    ASSERT_TRUE(read.problem);
    EXPECT_THAT(*read.problem, HasSubstr("later version"));
    const auto recorded = history.record(download("Bench Keys", rejectedAt3()));
    // In contrast to a damaged file, a later version blocks the record: the new download is given
    // up so that the old file stays.
    EXPECT_FALSE(recorded.recorded);
    ASSERT_TRUE(recorded.problem);
    EXPECT_THAT(*recorded.problem, HasSubstr("not recorded"));
    // Both read() and record() have run by now, and neither may have changed a byte or moved the
    // file aside.
    EXPECT_EQ(text(history.path()), later);
    EXPECT_TRUE(setAside(dir.path()).empty());
}

// A history that cannot be written fails nothing but its own record.
TEST_F(KeyboardHistoryTest, AHistoryThatCannotBeWrittenSaysSo) {
    // A directory in the file's place makes the write fail in a way that does not depend on the
    // user's permissions.
    std::filesystem::create_directory(history.path());
    const auto recorded = history.record(download("Bench Keys", complete()));
    EXPECT_FALSE(recorded.recorded);
    ASSERT_TRUE(recorded.problem);
    EXPECT_THAT(*recorded.problem, HasSubstr("not recorded"));
    // The obstacle must still be there: record() may not remove it to make room for its file.
    EXPECT_TRUE(std::filesystem::is_directory(history.path()));
}

// Writers take turns: two of them on one folder lose none of each other's downloads.
TEST_F(KeyboardHistoryTest, WritersOnOneFolderLoseNothing) {
    // Each thread has its own object, so the two share nothing but the folder, and taking turns
    // cannot rest on a member of one object. Without it, both could read the same history and the
    // later write would drop the other's download.
    const auto writer = [&](const std::string& keyboard) {
        const KeyboardHistory own(dir.path());
        // 15 downloads stay below the number kept for one keyboard, so a lower count at the end
        // means a lost record and not the usual trimming.
        for (int n = 0; n < 15; ++n)
            EXPECT_TRUE(own.record(download(keyboard, complete(), n)).recorded);
    };
    std::thread first(writer, "Aaa Synth");
    std::thread second(writer, "Bench Keys");
    // Both threads must have ended before the history is read; the lambda also refers to the
    // fixture's folder.
    first.join();
    second.join();
    const auto contents = history.read();
    ASSERT_EQ(contents.keyboards.size(), 2u);
    EXPECT_EQ(contents.find("Aaa Synth")->downloads.size(), 15u);
    EXPECT_EQ(contents.find("Bench Keys")->downloads.size(), 15u);
}

} // namespace
} // namespace tesseler::test
