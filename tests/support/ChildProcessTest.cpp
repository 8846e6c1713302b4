// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The child process of the test kit, started both ways it can be (spawned and forked).
#include "ChildProcess.h"

#include "FileContents.h"
#include "TempFolder.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace tesseler::test {
namespace {

using namespace std::chrono_literals;

// Whether a process with this id still exists; a zombie (ended, not reaped) still does.
bool exists(pid_t pid) {
    // Signal 0 delivers nothing and only tests the target. An error other than ESRCH, such as
    // EPERM, still means that the process is there.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The parameter is the way of starting: true forks, false spawns. Each test body runs once for
// either, and must start its children through options() or shell() for the choice to reach them.
class ChildProcessTest : public testing::TestWithParam<bool> {
protected:
    ChildProcess::Options options() const {
        ChildProcess::Options options;
        options.forked = GetParam();
        return options;
    }
    // Sets forked itself, so a caller can pass {} for the options and still get the way under
    // test.
    ChildProcess shell(const std::string& script, ChildProcess::Options with) const {
        with.forked = GetParam();
        return ChildProcess{"sh", {"-c", script}, with};
    }

    TempFolder temp;
};

TEST_P(ChildProcessTest, ExitStatusesAndSignalsAreReported) {
    // The shell signals itself through $$. Death by a signal is expected as 128 plus its number,
    // as shells report it: SIGTERM is 15, so 143, and SIGKILL is 9, so 137.
    const struct {
        const char* script;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto child = shell(c.script, {});
        EXPECT_EQ(child.wait(30s), c.status);
        EXPECT_FALSE(child.running());
    }
}

TEST_P(ChildProcessTest, OutputGoesToTheFilesAsked) {
    auto with = options();
    with.out = ChildProcess::Output::toFile(temp / "out");
    with.err = ChildProcess::Output::toFile(temp / "err");
    auto child = shell("echo to-stdout; echo to-stderr >&2", with);
    ASSERT_EQ(child.wait(30s), 0);
    EXPECT_EQ(fileText(temp / "out"), "to-stdout\n");
    EXPECT_EQ(fileText(temp / "err"), "to-stderr\n");
}

// A variable set twice would reach programs that read the first one (getenv) with the old value.
TEST_P(ChildProcessTest, TheEnvironmentIsThisProcesssWithTheChanges) {
    ::setenv("TESSELER_KIT_KEPT", "kept", 1);
    ::setenv("TESSELER_KIT_REMOVED", "present", 1);
    ::setenv("TESSELER_KIT_REPLACED", "old", 1);
    auto with = options();
    // A bare name removes the variable, while NAME=value sets it, whether it replaces an inherited
    // one or is new.
    with.environment = {"TESSELER_KIT_REMOVED", "TESSELER_KIT_REPLACED=new",
                        "TESSELER_KIT_ADDED=added"};
    with.out = ChildProcess::Output::toFile(temp / "env");
    ChildProcess child{"env", {}, with};
    // Kept and asserted only after the unsetenv calls: a failing ASSERT returns at once and would
    // leave the variables set in this process.
    const auto status = child.wait(30s);
    ::unsetenv("TESSELER_KIT_KEPT");
    ::unsetenv("TESSELER_KIT_REMOVED");
    ::unsetenv("TESSELER_KIT_REPLACED");
    ASSERT_EQ(status, 0);
    // A multiset keeps duplicates, so a variable passed on twice makes the comparison fail, and it
    // sorts, so the order in which env prints does not matter.
    std::multiset<std::string> ours;
    std::istringstream lines{fileText(temp / "env")};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("TESSELER_KIT_"))
            ours.insert(line);
    }
    EXPECT_EQ(ours,
              (std::multiset<std::string>{"TESSELER_KIT_ADDED=added", "TESSELER_KIT_KEPT=kept",
                                          "TESSELER_KIT_REPLACED=new"}));
}

TEST_P(ChildProcessTest, StdoutCanBeReadThroughAPipeUntilTheChildClosesIt) {
    auto with = options();
    with.out = ChildProcess::Output::toPipe();
    // The pause splits the output into "ab" and "cde", so one read of the pipe may bring only 2
    // bytes; readStdout has to go on until its 5 are there.
    auto child = shell("printf ab; sleep 0.1; printf cde", with);
    std::string text(5, '\0');
    ASSERT_EQ(child.readStdout(text), 5u);
    EXPECT_EQ(text, "abcde");
    // A pipe ends only when every copy of its write end is closed; one left open in this process
    // would make this read block.
    EXPECT_EQ(child.readStdout(text), 0u) << "the end of its output";
    EXPECT_EQ(child.wait(30s), 0);
}

TEST_P(ChildProcessTest, AHangIsKilledAndReapedAtTheTimeOut) {
    ChildProcess child{"sleep", {"600"}, options()};
    // Unlike endedWithin, which leaves the child alone, wait kills it when the time is over, and
    // nothing is returned as the status.
    EXPECT_EQ(child.wait(50ms), std::nullopt);
    EXPECT_FALSE(child.running());
    // A zombie would still count as existing, so this shows that the child was reaped and not only
    // killed.
    EXPECT_FALSE(exists(child.pid()));
}

TEST_P(ChildProcessTest, EndedWithinLeavesARunningChildRunning) {
    ChildProcess child{"sleep", {"600"}, options()};
    EXPECT_EQ(child.endedWithin(50ms), std::nullopt);
    EXPECT_TRUE(child.running());
    child.signal(SIGTERM);
    // This status shows that the child lived until SIGTERM came, and that SIGTERM ended it.
    EXPECT_EQ(child.wait(30s), 128 + SIGTERM);
}

// Signals ignored or blocked by the test runner (a background job of a script ignores SIGINT)
// reach the child all the same.
TEST_P(ChildProcessTest, TheChildTakesSignalsThisProcessIgnoresOrBlocks) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGINT, &ignore, &before);
    sigset_t hup;
    sigset_t mask;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &hup, &mask);
    // Both start while SIGINT is ignored and SIGHUP is blocked, which a child would inherit
    // through fork and exec. Restoring this process's own state afterwards changes nothing in
    // them.
    ChildProcess interrupted{"sleep", {"600"}, options()};
    ChildProcess hungUp{"sleep", {"600"}, options()};
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGINT, &before, nullptr);
    interrupted.signal(SIGINT);
    hungUp.signal(SIGHUP);
    // Had the child kept the ignored signal, sleep would run on and wait would return nothing
    // after 30 s.
    EXPECT_EQ(interrupted.wait(30s), 128 + SIGINT);
    EXPECT_EQ(hungUp.wait(30s), 128 + SIGHUP);
}

TEST_P(ChildProcessTest, TheDestructorStopsAndReapsAChildThatStillRuns) {
    struct Case {
        const char* name;
        const char* trap;
        int stopSignal;
        std::chrono::milliseconds grace;
        const char* output; // what the child wrote by its end
    };
    // The output tells how the child ended: "stopped" appears only if its trap ran. The 60 s grace
    // is ample for a trap that waits at most for a 0.1 s sleep, while the 200 ms one runs out
    // because the empty trap ignores SIGTERM.
    const Case cases[] = {
        {"killed", "", SIGKILL, 0ms, "ready"},
        {"asked to stop", "trap 'printf stopped; exit 0' TERM;", SIGTERM, 60s, "readystopped"},
        // Ends by SIGKILL once its grace is over; the destructor does not wait for ever.
        {"deaf to the stop signal", "trap '' TERM;", SIGTERM, 200ms, "ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto with = options();
        with.stopSignal = c.stopSignal;
        with.stopGrace = c.grace;
        with.out = ChildProcess::Output::toFile(temp / "out");
        // Lives outside the block, since the child object is gone when the id is checked.
        pid_t pid = 0;
        {
            // Short sleeps: the shell runs its trap between them, and none outlives it for long.
            auto child =
                shell(std::string{c.trap} + " printf ready; while :; do sleep 0.1; done", with);
            pid = child.pid();
            // The script prints "ready" after setting its trap, so waiting for output keeps the
            // stop signal from coming before the trap is in place. After 30 s the loop gives up
            // and the comparison below reports it.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (fileText(temp / "out").empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(exists(pid));
        EXPECT_EQ(fileText(temp / "out"), c.output);
    }
}

TEST_P(ChildProcessTest, AProgramThatCannotStartThrows) {
    const auto notExecutable = temp.write("not-executable", {});
    ::chmod(notExecutable.c_str(), 0644);
    // A path with no file, a bare name to be searched for, and a file without any execute bit,
    // which not even root can execute.
    for (const std::string& program :
         {(temp / "missing").string(), std::string{"tesseler-no-such-program"},
          notExecutable.string()}) {
        SCOPED_TRACE(program);
        // When forked, the program fails to start in the child, yet the exception has to come from
        // the constructor in this process.
        EXPECT_THROW(ChildProcess(program, {}, options()), std::runtime_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Started, ChildProcessTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& started) {
                             return started.param ? "Forked" : "Spawned";
                         });

} // namespace
} // namespace tesseler::test
