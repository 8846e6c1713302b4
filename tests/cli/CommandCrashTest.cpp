// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace tesseler {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The two arrangements the commands switch between: the factory one, and bank 7 program 0
// answering with the program of bank 7 program 38.
enum class Arrangement { Factory, Assigned };

Arrangement other(Arrangement a) {
    return a == Arrangement::Factory ? Arrangement::Assigned : Arrangement::Factory;
}

class CommandCrashTest : public ::testing::Test {
protected:
    test::TempFolder temp;

    // Runs `tesseler --user-folder FOLDER args...` to its end; it must succeed.
    void run(const std::filesystem::path& folder, const std::vector<std::string>& args) {
        std::filesystem::create_directories(folder); // --user-folder names an existing folder
        std::vector<std::string> all{"--user-folder", folder.string()};
        all.insert(all.end(), args.begin(), args.end());
        const auto result = test::runProgram(TESSELER_BINARY, all, temp.path());
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // The user package file and the arrangement file of each arrangement, made by the command.
    void SetUp() override {
        const auto scratch = temp / "scratch";
        run(scratch, {"save", (temp / "factory.tessel").string()});
        package[Arrangement::Factory] = test::fileBytes(scratch / "modified.bin");
        text[Arrangement::Factory] = test::fileText(temp / "factory.tessel");
        run(scratch, {"assign", "7:0", "7:38"});
        run(scratch, {"save", (temp / "assigned.tessel").string()});
        package[Arrangement::Assigned] = test::fileBytes(scratch / "modified.bin");
        text[Arrangement::Assigned] = test::fileText(temp / "assigned.tessel");
        ASSERT_NE(package[Arrangement::Factory], package[Arrangement::Assigned]);
        ASSERT_NE(text[Arrangement::Factory], text[Arrangement::Assigned]);
    }

    // Which arrangement the bytes are; fails the test when they are neither.
    Arrangement packageIs(const Bytes& bytes) {
        for (const auto& [arrangement, expected] : package) {
            if (bytes == expected) {
                return arrangement;
            }
        }
        ADD_FAILURE() << "user package file is neither version (" << bytes.size() << " bytes)";
        return Arrangement::Factory;
    }

    std::map<Arrangement, Bytes> package;
    std::map<Arrangement, std::string> text;
};

// Kills the command with SIGKILL at random moments of assign, load and save, many times over,
// and checks after each kill that both files are either the old or the new version. The kill
// moments spread over the time a whole command takes on this machine, measured first.
TEST_F(CommandCrashTest, KilledCommandsLeaveOldOrNewFiles) {
    const auto user = temp / "user";
    const auto arrangementFile = temp / "arrangement.tessel";
    const std::string userText = user.string();
    const std::string fileText = arrangementFile.string();
    run(user, {"save", fileText});

    auto start = std::chrono::steady_clock::now();
    run(user, {"assign", "7:0", "7:38"});
    run(user, {"assign", "7:0", "7:0"});
    const auto commandTime =
        std::max<std::chrono::microseconds>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                (std::chrono::steady_clock::now() - start) / 2),
                                            1ms);

    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> moment(0, commandTime.count() * 2);
    Arrangement current = Arrangement::Factory;
    Arrangement inFile = Arrangement::Factory;
    std::map<std::string, int> completed;
    std::map<std::string, int> killedAfterWrite;
    constexpr int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> args{"--user-folder", userText};
        std::string command;
        Arrangement packageAfter = current;
        Arrangement fileAfter = inFile;
        switch (round % 3) {
        case 0:
            command = "assign";
            packageAfter = other(current);
            args.insert(args.end(),
                        {"assign", "7:0", packageAfter == Arrangement::Assigned ? "7:38" : "7:0"});
            break;
        case 1:
            command = "save";
            fileAfter = current;
            args.insert(args.end(), {"save", fileText});
            break;
        default:
            command = "load";
            // Give the file the other arrangement first, so that a load changes something.
            test::writeText(arrangementFile, text[other(current)]);
            inFile = other(current);
            fileAfter = inFile;
            packageAfter = inFile;
            args.insert(args.end(), {"load", fileText});
            break;
        }

        test::ChildProcess child(TESSELER_BINARY, args, temp / "out", temp / "err");
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        child.signal(SIGKILL);
        const auto status = child.wait(30s);
        ASSERT_TRUE(status.has_value());
        if (*status == 0) {
            ++completed[command];
        }

        const Arrangement found = packageIs(test::fileBytes(user / "modified.bin"));
        EXPECT_TRUE(found == current || found == packageAfter) << command;
        if (*status != 0 && found != current) {
            ++killedAfterWrite[command];
        }
        current = found;

        const std::string savedText = test::fileText(arrangementFile);
        const bool oldText = savedText == text[inFile];
        const bool newText = savedText == text[fileAfter];
        EXPECT_TRUE(oldText || newText) << command << ": arrangement file is neither version";
        inFile = newText ? fileAfter : inFile;

        // A kill never makes the store believe the file was damaged.
        for (const auto& entry : std::filesystem::directory_iterator(user)) {
            const auto name = entry.path().filename().string();
            // The lock file, and what a killed writer left until the next one takes the lock.
            const bool partial = name.starts_with("modified.bin.") && name.ends_with(".partial");
            EXPECT_TRUE(name == "modified.bin" || name == "modified.bin.lock" || partial) << name;
        }
        if (HasFailure()) {
            break;
        }
    }
    // Report how the kills fell, so a run where every command finished first is visible.
    for (const auto& [command, count] : completed) {
        std::printf("%s finished before its kill in %d of %d rounds\n", command.c_str(), count,
                    rounds / 3);
    }
    for (const auto& [command, count] : killedAfterWrite) {
        std::printf("%s was killed after its package write in %d rounds\n", command.c_str(), count);
    }
}

} // namespace
} // namespace tesseler
