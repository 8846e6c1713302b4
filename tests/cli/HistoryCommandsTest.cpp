// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "history/KeyboardHistory.h"
#include "presets/PresetStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using Ending = DownloadOutcome::Ending;

// `tesseler history` and `tesseler diff` on a user folder whose history holds "Aaa Synth", whose
// last download failed at frame 3 after a complete one, and "Bench Keys", sent the user's
// arrangement (7:0 playing 7:5) completely from live.tessel.
class HistoryCommandsTest : public ::testing::Test {
protected:
    // Builds the history by calling KeyboardHistory directly, so no download has to run. The order
    // matters: assign changes the user arrangement, save then writes it to live.tessel, and the
    // store is opened last so that modified() gives the changed slots. If an ASSERT fails here,
    // googletest skips the test body.
    void SetUp() override {
        ASSERT_EQ(tesseler({"assign", "7:0", "7:5"}).status, 0);
        ASSERT_EQ(tesseler({"save", (temp / "live.tessel").string()}).status, 0);
        const PresetStore store(user);
        const KeyboardHistory history(user);
        record(history, "Aaa Synth", store.factory().entries,
               {Ending::complete, 896, 896, std::nullopt, ""}, 10);
        // Two frames accepted out of 896 put the failure at frame 3, the number the tests expect
        // to see printed. This entry is newer than the complete one, so it decides what the
        // keyboard is said to hold.
        record(history, "Aaa Synth", store.modified().entries,
               {Ending::failed, 896, 2, 0x24, "ERR_VERIFY"}, 11);
        record(history, "Bench Keys", store.modified().entries,
               {Ending::complete, 896, 896, std::nullopt, ""}, 12, (temp / "live.tessel").string());
    }

    // Each entry falls on the same day at 04:00 UTC plus `minute`, so 12 gives 04:12:00. The
    // minutes must differ and rise, because the expected output depends on which download is
    // newest.
    static void record(const KeyboardHistory& history, const std::string& keyboard,
                       std::vector<PresetEntry> slots, DownloadOutcome outcome, int minute,
                       std::string file = {}) {
        HistoryEntry entry;
        entry.when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} +
                     std::chrono::hours{4} + std::chrono::minutes{minute};
        entry.keyboard = keyboard;
        entry.model = 2;
        entry.outcome = std::move(outcome);
        entry.file = std::move(file);
        entry.slots = std::move(slots);
        ASSERT_TRUE(history.record(entry).recorded);
    }

    test::TempFolder temp;
    const fs::path user = temp / "user";
    // Members are initialised in the order declared: temp makes the outer folder, user names a
    // path in it, and this initialiser creates that folder before SetUp passes it to the program.
    const bool userFolderMade = fs::create_directory(user);

    test::ProgramResult tesseler(std::vector<std::string> args) {
        // The option goes in front, so it precedes the subcommand's name and callers pass only the
        // subcommand and its own arguments.
        args.insert(args.begin(), {"--user-folder", user.string()});
        // UTC, so that the local times printed are those recorded.
        return test::runProgram(TESSELER_BINARY, args, temp.path(), 60s, {"TZ=UTC"});
    }
};

TEST_F(HistoryCommandsTest, HistoryTellsWhatEachKeyboardHolds) {
    const auto all = tesseler({"history"});
    ASSERT_EQ(all.status, 0) << all.err;
    // Bench Keys comes first because its last download, at 04:12, is newer than Aaa Synth's at
    // 04:11; the entries under a keyboard also run from newest to oldest. The changed count is 0
    // for the factory slots and 1 where 7:0 plays 7:5.
    EXPECT_EQ(all.out,
              "Bench Keys: holds the arrangement sent 2026-12-18 04:12:00\n"
              "  2026-12-18 04:12:00  complete  model 2 (Olvane), 203 slots, 1 changed, from " +
                  (temp / "live.tessel").string() +
                  "\n"
                  "Aaa Synth: half-written: power off and on and download again\n"
                  "  2026-12-18 04:11:00  failed at frame 3 of 896 (ERR_VERIFY, status 0x24)  "
                  "model 2 (Olvane), 203 slots, 1 changed\n"
                  "  2026-12-18 04:10:00  complete  model 2 (Olvane), 203 slots, 0 changed\n");

    const auto one = tesseler({"history", "--name", "Aaa Synth", "--format", "csv"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The failed row gives 2 accepted frames, 3 as the failed one and status 0x24 in decimal, 36.
    // The complete row leaves failed frame, status, reason and file empty, which makes the five
    // commas in a row.
    EXPECT_EQ(one.out, "keyboard,when,model,outcome,frames,frames_accepted,failed_frame,status,"
                       "reason,file,slots,changed_slots\n"
                       "Aaa Synth,2026-12-18T04:11:00Z,2,failed,896,2,3,36,ERR_VERIFY,,203,1\n"
                       "Aaa Synth,2026-12-18T04:10:00Z,2,complete,896,896,,,,,203,0\n");

    const auto json = tesseler({"history", "--name", "Bench Keys", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // A missing failed frame or status is null here, while a missing reason is an empty string.
    EXPECT_EQ(json.out, "[\n  {\"keyboard\": \"Bench Keys\", \"half_written\": false, "
                        "\"downloads\": [\n    {\"when\": \"2026-12-18T04:12:00Z\", \"model\": 2, "
                        "\"outcome\": \"complete\", \"frames\": 896, \"frames_accepted\": 896, "
                        "\"failed_frame\": null, \"status\": null, \"reason\": \"\", \"file\": \"" +
                            (temp / "live.tessel").string() +
                            "\", \"slots\": 203, \"changed_slots\": 1}\n  ]}\n]\n");

    // A keyboard with no history is an answer, not an error: status 0, where diff ends with 2 for
    // the same name.
    const auto unknown = tesseler({"history", "--name", "Zed Keys"});
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(unknown.out, "Zed Keys: no download recorded\n");
}

TEST_F(HistoryCommandsTest, HistoryCommandLinesThatCannotBe) {
    // The first element spells out its type so that the loop can deduce one for the whole list;
    // the bare braces after it have none.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history", "--device", "0"},
          {"history", "--device", "1", "--name", "X"},
          {"history", "--format", "xml"}}) {
        const auto result = tesseler(args);
        EXPECT_EQ(result.status, 2) << args[1] << " " << result.err;
    }
}

// diff's table: what it prints and its exit status, as diff(1) has it.
TEST_F(HistoryCommandsTest, DiffPrintsTheSlotsThatDifferAndSaysSoInItsStatus) {
    const std::string live = (temp / "live.tessel").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;   // the whole of it, when not empty
        std::string inOut; // a part of it
        std::string inErr;
    };
    const PresetStore store(temp / "factory");
    // Looks the names up by slot, so the expected texts follow the factory data instead of
    // repeating it.
    const auto name = [&](int bank, int program) {
        return store.nameOf(PresetStore::findBySlot(store.factory(), bank, program).offset);
    };
    // The slot comes first, then each side's preset with its factory position in brackets: slot
    // 7:0 goes from 7:0's own preset to that of 7:5.
    const std::string changed =
        "007:000  " + name(7, 0) + " (007:000)  ->  " + name(7, 5) + " (007:005)\n";
    // Swapping the two arrangements swaps sides a and b, as the CSV and JSON cases show.
    // live.tessel equals --user because SetUp saved it from there.
    const Case cases[] = {
        {{"--factory", "--factory"}, 0, "", "", ""},
        {{"--factory", "--user"}, 1, changed, "", ""},
        {{live, "--user"}, 0, "", "", ""},
        {{"--user", "--last", "Bench Keys"}, 0, "", "", ""},
        {{"--factory", "--last", "Bench Keys", "--format", "csv"},
         1,
         "bank,program,a_name,a_factory_bank,a_factory_program,b_name,b_factory_bank,"
         "b_factory_program\n7,0," +
             name(7, 0) + ",7,0," + name(7, 5) + ",7,5\n",
         "",
         ""},
        {{"--last", "Bench Keys", "--factory", "--format", "json"},
         1,
         "[\n  {\"bank\": 7, \"program\": 0, \"a\": {\"name\": \"" + name(7, 5) +
             "\", \"factory_bank\": 7, \"factory_program\": 5}, \"b\": {\"name\": \"" + name(7, 0) +
             "\", \"factory_bank\": 7, \"factory_program\": 0}}\n]\n",
         "",
         ""},
        // The slots are those sent, but a half-written keyboard holds none of them whole.
        {{"--user", "--last", "Aaa Synth"}, 1, "", "", "half-written: power off and on"},
        {{"--last", "Zed Keys", "--user"}, 2, "", "", "no download to \"Zed Keys\" is recorded"},
        {{(temp / "missing.tessel").string(), "--user"}, 2, "", "", "missing.tessel"},
        {{"--user"}, 2, "", "", "expected two arrangements"},
        {{"--user", "--factory", live}, 2, "", "", "expected two arrangements"},
        {{"--last"}, 2, "", "", "--last"},
        {{"--user", "--factory", "--format", "xml"}, 2, "", "", "xml"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"diff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto result = tesseler(args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // HasSubstr with an empty string matches any text, so a case that expects no message needs
        // this stricter check. The half-written case ends with 1 but names its message, so it is
        // left out.
        if (c.status < 2 && c.inErr.empty()) {
            EXPECT_EQ(result.err, "");
        }
        // Compared even when `out` is empty: equal arrangements, the half-written keyboard and
        // refused command lines must print nothing here.
        EXPECT_EQ(result.out, c.out);
        EXPECT_THAT(result.err, HasSubstr(c.inErr));
    }
}

} // namespace
} // namespace tesseler
