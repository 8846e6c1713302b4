#include "CrashArrangements.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tesseler {
namespace {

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

// Runs the writer with its stdout on a pipe; kills and reaps it on destruction.
class Writer {
public:
    Writer(const std::filesystem::path& folder, const std::filesystem::path& file) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string program = TESSELER_CRASH_WRITER;
        const std::string folderText = folder.string();
        const std::string fileText = file.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderText.c_str()),
                        const_cast<char*>(fileText.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        readEnd_ = fds[0];
        if (spawned != 0) {
            ::close(readEnd_);
            throw std::runtime_error("cannot start " + program);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        kill();
        ::close(readEnd_);
    }

    // Waits for the given number of finished rounds; false when the writer ended first.
    bool awaitRounds(int rounds) {
        char buffer[1];
        for (int i = 0; i < rounds; ++i) {
            if (::read(readEnd_, buffer, 1) != 1) {
                return false;
            }
        }
        return true;
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = 0;
    int readEnd_ = -1;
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
        store.saveArrangement(file);
    }
    ASSERT_NE(versions[0].package, versions[1].package);

    std::mt19937 random(20261215);
    int newSeen = 0;
    for (int kill = 0; kill < 60; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        {
            Writer writer(folder, file);
            ASSERT_TRUE(writer.awaitRounds(static_cast<int>(random() % 3)))
                << "the writer ended on its own";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            writer.kill();
        }
        const auto package = test::fileBytes(folder / "modified.bin");
        const auto arrangement = test::fileText(file);
        ASSERT_TRUE(package == versions[0].package || package == versions[1].package)
            << "user package file is a mix (" << package.size() << " bytes)";
        ASSERT_TRUE(arrangement == versions[0].arrangement ||
                    arrangement == versions[1].arrangement)
            << "arrangement file is a mix (" << arrangement.size() << " bytes)";
        newSeen += package == versions[1].package;
        // The next run starts from whatever the kill left, as the program would.
        EXPECT_FALSE(PresetStore(folder).replacedUserPackage());
    }
    RecordProperty("kills_leaving_the_rotated_version", newSeen);
}

} // namespace
} // namespace tesseler
