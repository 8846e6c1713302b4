// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace tesseler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the program as separate processes on one user folder and checks exit status, messages and
// the files left behind. The fixture passes the same --user-folder to each run, and the outcome is
// read back through a fresh PresetStore or as raw bytes. This helper returns the bare names in a
// folder as a set, so a test can compare the whole contents whatever the directory order and
// notice a stray file.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// `tesseler` on one user folder, as a user's scripts and a second terminal would run it.
class UserFolderCommandsTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    const fs::path user = temp / "user";
    const bool userFolderMade =
        fs::create_directory(user); // --user-folder names an existing folder

    // The output folder is a parameter because the threaded test gives each loop its own. Of the
    // fixture this reads only the const `user`, and `args` is a copy, so threads calling it at
    // once share no changing state here.
    test::ProgramResult tesseler(std::vector<std::string> args, const fs::path& outputFolder) {
        args.insert(args.begin(), {"--user-folder", user.string()});
        return test::runProgram(TESSELER_BINARY, args, outputFolder, 60s);
    }
    test::ProgramResult tesseler(std::vector<std::string> args) {
        return tesseler(std::move(args), temp.path());
    }

    // Opens a new store on every call, to see what the last command left on disk. The entry is
    // returned by value because the store ends with the call.
    PresetEntry slot(int bank, int program) {
        const PresetStore store(user);
        return PresetStore::findBySlot(store.modified(), bank, program);
    }
    // Uses a folder apart from `user`, so the lookup cannot disturb the files under test.
    PresetEntry factorySlot(int bank, int program) {
        const PresetStore store(temp / "factory");
        return PresetStore::findBySlot(store.factory(), bank, program);
    }
};

// Two writers on different slots and a reader, side by side: every command succeeds, the file
// ends with both writers' last changes, and no valid file is ever taken for damaged.
TEST_F(UserFolderCommandsTest, TwoWritersAndAReaderTakeTurns) {
    // One run alone first puts the user package in place, so the loops do not start by racing to
    // create it.
    ASSERT_EQ(tesseler({"list"}).status, 0);
    constexpr int rounds = 50;
    // `command` is a plain function pointer, so the lambdas below capture nothing. Each Loop is
    // written by one thread and read only after the join, so it needs no lock.
    struct Loop {
        std::vector<std::string> (*command)(int round);
        int failures = 0;
        std::string firstError;
    };
    Loop loops[] = {
        {[](int round) {
             return std::vector<std::string>{"assign", "7:0", "7:" + std::to_string(round % 64)};
         },
         0,
         {}},
        {[](int round) {
             return std::vector<std::string>{"assign", "0:0", "0:" + std::to_string(round % 128)};
         },
         0,
         {}},
        {[](int) { return std::vector<std::string>{"list"}; }, 0, {}},
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < std::size(loops); ++k) {
        const fs::path output = temp / ("loop" + std::to_string(k));
        fs::create_directory(output);
        // `loop` refers to an array element that outlives the threads; `output` is copied because
        // it ends with this pass of the outer loop.
        threads.emplace_back([this, &loop = loops[k], output] {
            for (int round = 0; round < rounds; ++round) {
                const auto result = tesseler(loop.command(round), output);
                // A reader that found a file damaged says so on stderr, and exits 0.
                if (result.status != 0 || !result.err.empty()) {
                    if (loop.failures++ == 0) {
                        loop.firstError = result.err;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const Loop& loop : loops) {
        EXPECT_EQ(loop.failures, 0) << loop.firstError;
    }
    // The last round is 49, and both 49 % 64 and 49 % 128 are 49: the writers end on 7:49 and
    // 0:49.
    const PresetEntry last7 = factorySlot(7, (rounds - 1) % 64);
    const PresetEntry last0 = factorySlot(0, (rounds - 1) % 128);
    // An assigned slot takes the offset and size of its source but keeps its own bank and program.
    EXPECT_EQ(slot(7, 0), (PresetEntry{last7.offset, last7.size, 7, 0}));
    EXPECT_EQ(slot(0, 0), (PresetEntry{last0.offset, last0.size, 0, 0}));
    // Nothing moved aside, nothing left half-written.
    EXPECT_EQ(namesIn(user), (std::set<std::string>{"modified.bin", "modified.bin.lock"}));
}

TEST_F(UserFolderCommandsTest, TheUserPackageKeepsItsModeAndPlantedLinksAreNotFollowed) {
    ASSERT_EQ(tesseler({"list"}).status, 0);
    ASSERT_EQ(::chmod((user / "modified.bin").c_str(), 0600), 0);
    test::writeText(temp / "victim", "mine");
    // Writing through this link would overwrite the victim file.
    fs::create_symlink(temp / "victim", user / "modified.bin.partial");
    // Stands for the leftover of a killed run, at the full size of a package: 16 bytes of header
    // and 896 * 1024 of image make 917520. The next write has to clear it away.
    test::writeBytes(user / "modified.bin.k1LLed.partial", std::vector<std::uint8_t>(917520));

    const auto result = tesseler({"assign", "7:0", "7:38"});
    ASSERT_EQ(result.status, 0) << result.err;

    EXPECT_EQ(slot(7, 0).offset, 2158);
    struct stat info {};
    ASSERT_EQ(::stat((user / "modified.bin").c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(test::fileText(temp / "victim"), "mine");
    EXPECT_EQ(namesIn(user), (std::set<std::string>{"modified.bin", "modified.bin.lock"}));
}

TEST_F(UserFolderCommandsTest, LoadSaysWhatItDidWithTheLines) {
    // A change that a successful load must drop and a failed one must keep.
    ASSERT_EQ(tesseler({"assign", "0:5", "7:38"}).status, 0);
    const auto before = test::fileBytes(user / "modified.bin");
    const fs::path file = temp / "in.tessel";
    struct Case {
        const char* what;
        fs::path path;
        std::string text; // written to `path` unless empty
        int status;
        std::string err;
    };
    // /dev/zero never ends, so it has to be refused by its type, not read to the end. In the third
    // case the line with -1,-1 is counted and skipped while 7:1 is still loaded. The byte-order
    // mark must not spoil the first number of its line, and an empty `err` means the load says
    // nothing.
    const Case cases[] = {
        {"empty", file, "", 1,
         "tesseler: no line of " + file.string() + " names a slot; nothing was changed\n"},
        {"a device", "/dev/zero", "", 1,
         "tesseler: /dev/zero: cannot read: it is a device, not a regular file\n"},
        {"some lines skipped", file, "7,1,7,38\r\n-1,-1,7,0\r\n", 0,
         "tesseler: 1 of 2 lines of " + file.string() +
             " was skipped: 1 line names a slot that the arrangement does not have (first: line "
             "2). The other lines were loaded.\n"},
        {"a byte-order mark", file,
         "\xEF\xBB\xBF"
         "7,1,7,38\r\n",
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the package back, so that no case sees what the one before it loaded.
        test::writeBytes(user / "modified.bin", before);
        if (!c.text.empty()) {
            test::writeText(c.path, c.text);
        } else if (c.path == file) {
            test::writeText(file, "");
        }
        const auto result = tesseler({"load", c.path.string()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(test::fileBytes(user / "modified.bin"), before);
        } else {
            EXPECT_EQ(slot(7, 1).offset, 2158);
            EXPECT_EQ(slot(0, 5), factorySlot(0, 5)); // a load starts from the factory's
        }
    }
}

TEST_F(UserFolderCommandsTest, OutputThatCannotBeWrittenFails) {
    ASSERT_EQ(tesseler({"list"}).status, 0);
    // /dev/full refuses every write with "no space left". The child is started directly here
    // because its standard output has to go there.
    test::ChildProcess list(TESSELER_BINARY, {"--user-folder", user.string(), "list"}, "/dev/full",
                            temp / "err");
    EXPECT_EQ(list.wait(60s), 1);
    EXPECT_EQ(test::fileText(temp / "err"),
              "tesseler: cannot write the list: No space left on device\n");
}

TEST_F(UserFolderCommandsTest, APipeAsTheUserPackageFileIsNeverWaitedOn) {
    fs::create_directory(user);
    // Opening a pipe to read normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo((user / "modified.bin").c_str(), 0600), 0);
    const auto result = tesseler({"list"});
    ASSERT_TRUE(result.status.has_value()) << "list waited on the pipe";
    // The pipe is reported on stderr, yet the command succeeds and still lists the slots.
    EXPECT_EQ(*result.status, 0) << result.err;
    EXPECT_NE(result.err.find("it is a named pipe, not a regular file"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("007:000 Grand Piano"), std::string::npos);
}

} // namespace
} // namespace tesseler
