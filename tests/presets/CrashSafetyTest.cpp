// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"
#include "CrashArrangements.h"
#include "FileContents.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace tesseler {
namespace {

// Kills a process that keeps rewriting the user package and an arrangement file, then checks that
// each file is entirely one of two known versions. versionOf() produces the expected bytes through
// PresetStore in a folder of its own, and Writer starts the process, waits for its progress marks
// and kills it. The rounds share one folder, so each starts with the files the last kill left.
struct Version {
    std::vector<std::uint8_t> package;
    std::string arrangement;
};

Version versionOf(const Presets& arrangement) {
    test::TempFolder temp;
    PresetStore store(temp.path());
    store.modified() = arrangement;
    EXPECT_TRUE(store.writeUserPackage().written());
    store.saveArrangement(temp / "a.tessel");
    return {test::fileBytes(store.userPackagePath()), test::fileText(temp / "a.tessel")};
}

// Runs the writer with its stdout on a pipe; killed and reaped on destruction.
class Writer {
public:
    Writer(const std::filesystem::path& folder, const std::filesystem::path& file)
        : process_(TESSELER_CRASH_WRITER, {folder.string(), file.string()}, withPipe()) {}

    // Waits for the given number of finished rounds; false when the writer ended first.
    bool awaitRounds(int rounds) {
        std::vector<char> marks(static_cast<std::size_t>(rounds));
        // Each finished round is one byte on the pipe, so getting fewer than asked means that the
        // writer ended.
        return process_.readStdout(marks) == marks.size();
    }

    void kill() {
        process_.signal(SIGKILL);
        // Waiting for the process to end keeps it from writing while the files are compared.
        process_.wait(std::chrono::seconds{30});
    }

private:
    static test::ChildProcess::Options withPipe() {
        test::ChildProcess::Options options;
        options.out = test::ChildProcess::Output::toPipe();
        return options;
    }

    test::ChildProcess process_;
};

TEST(CrashSafety, KillingTheWriterLeavesTheOldOrTheNewFile) {
    test::TempFolder temp;
    const std::filesystem::path folder = temp / "user";
    const std::filesystem::path file = temp / "arrangement.tessel";
    Version versions[2];
    {
        PresetStore store(folder);
        versions[0] = versionOf(store.factory());
        versions[1] = versionOf(test::rotatedArrangement(store.factory()));
        // The arrangement file has to exist before the first kill, which may come before the
        // writer has saved one.
        store.saveArrangement(file);
    }
    ASSERT_NE(versions[0].package, versions[1].package);

    std::mt19937 random(20261215);
    int newSeen = 0;
    for (int kill = 0; kill < 60; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        {
            Writer writer(folder, file);
            // Waiting for 0, 1 or 2 rounds and then for up to 20 ms more spreads the kills over
            // start-up and both versions.
            ASSERT_TRUE(writer.awaitRounds(static_cast<int>(random() % 3)))
                << "the writer ended on its own";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            writer.kill();
        }
        const auto package = test::fileBytes(folder / "modified.bin");
        const auto arrangement = test::fileText(file);
        // The two files are checked separately, because a kill between their writes can leave one
        // new and the other old.
        ASSERT_TRUE(package == versions[0].package || package == versions[1].package)
            << "user package file is a mix (" << package.size() << " bytes)";
        ASSERT_TRUE(arrangement == versions[0].arrangement ||
                    arrangement == versions[1].arrangement)
            << "arrangement file is a mix (" << arrangement.size() << " bytes)";
        newSeen += package == versions[1].package;
        // The next run starts from whatever the kill left, as the program would.
        EXPECT_FALSE(PresetStore(folder).replacedUserPackage());
    }
    // Recorded but not checked, since the count depends on timing.
    RecordProperty("kills_leaving_the_rotated_version", newSeen);
}

} // namespace
} // namespace tesseler
