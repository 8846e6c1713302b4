// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// `tesseler download` among what goes on around it: other processes of the user with other
// environments, a command that changes the arrangement meanwhile, its output going away, and
// signals, with and without --verbose. Real processes on the tests' JACK server.
#include "AssignDuringDiscovery.h"
#include "ChildProcess.h"
#include "FileContents.h"
#include "SimulatedKeyboardProcess.h"
#include "TempFolder.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t frames = 896;
const std::string powerCycle =
    "Please power off and power on your Tavrin/Olvane and re-download the firmware";

std::filesystem::path cli() {
    return TESSELER_CLI;
}

Bytes imageOf(const std::filesystem::path& package) {
    Bytes bytes = fileBytes(package);
    return bytes.size() < 16 ? Bytes{} : Bytes(bytes.begin() + 16, bytes.end());
}

// Replies slowed a little, so that a download lasts far longer than the test takes to answer
// what it reads.
const std::vector<std::string> slowKeyboard{"--reply-delay", "10"};

// The signals a command's waiter takes, as bits of /proc's SigBlk.
constexpr unsigned long long waitedFor =
    (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));

// How the threads of a process stand towards the waited-for signals.
struct SignalMasks {
    bool waiterSeen = false; // the waiter's own thread, "tesseler-signal", runs
    // The other threads that leave one of them unblocked, as "TID (NAME)": the kernel would hand
    // such a signal to one of them, and its default action ends the process. The waiter's thread
    // is not among them: the system shows the signals unblocked for it while it waits for them.
    std::vector<std::string> taking;
};

SignalMasks signalMasks(pid_t pid) {
    SignalMasks masks;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::istringstream status{readText(task.path() / "status")};
        std::string name;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(6);
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            if (name == "tesseler-signal")
                masks.waiterSeen = true;
            else if ((std::stoull(line.substr(7), nullptr, 16) & waitedFor) != waitedFor)
                masks.taking.push_back(task.path().filename().string() + " (" + name + ")");
        }
    }
    return masks;
}

class DownloadSurroundings : public testing::Test {
protected:
    // --user-folder names an existing folder.
    void SetUp() override { std::filesystem::create_directories(userFolder()); }

    std::filesystem::path userFolder() const { return dir.path() / "user"; }
    std::filesystem::path userPackage() const { return userFolder() / "modified.bin"; }
    std::filesystem::path file(const std::string& name) const { return dir.path() / name; }

    // A download or watch of its own; a JACK client is ended gently, never killed.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments, const std::string& name,
                                        std::vector<std::string> environment = {}) {
        ChildProcess::Options options;
        options.environment = std::move(environment);
        options.out = ChildProcess::Output::toFile(file(name + ".out"));
        options.err = ChildProcess::Output::toFile(file(name + ".err"));
        options.stopSignal = SIGTERM;
        return std::make_unique<ChildProcess>(cli(), arguments, options);
    }
    std::function<bool()> seen(const std::string& name, const std::string& text) const {
        return [path = file(name), text] { return readText(path).find(text) != std::string::npos; };
    }

    TempFolder dir;
};

// Two processes of the user whose environments and user folders differ in everything that could
// place a lock (runtime folder, home, temporary folder, data folder) still find each other's lock:
// the second is refused and never asks the keyboard anything.
TEST_F(DownloadSurroundings, OneDownloadPerKeyboardWhateverTheEnvironmentAndUserFolder) {
    SimulatedKeyboardProcess sim{slowKeyboard};
    for (const char* made : {"runtime-a", "home-a", "tmp-a", "home-b", "user-a"})
        std::filesystem::create_directory(file(made));
    auto first = start({"--user-folder", (dir.path() / "user-a").string(), "download"}, "first",
                       {"XDG_RUNTIME_DIR=" + file("runtime-a").string(),
                        "HOME=" + file("home-a").string(), "TMPDIR=" + file("tmp-a").string()});
    ASSERT_TRUE(waitUntil(seen("first.out", "\n5%\n"), std::chrono::seconds{60}))
        << readText(file("first.err"));

    // No --user-folder: the user folder under its own home.
    auto second =
        start({"download"}, "second",
              {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR", "HOME=" + file("home-b").string()});
    const auto refused = second->wait(std::chrono::seconds{120});
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, 1);
    EXPECT_THAT(readText(file("second.err")),
                HasSubstr("Another download to \"" + sim.name() + "\" is running"));
    EXPECT_TRUE(std::filesystem::exists(file("home-b") / ".local/share/Preset Tesseler"))
        << "the second used a user folder of its own";

    const auto status = first->wait(std::chrono::seconds{180});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << readText(file("first.err"));
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("loader_requests"), 1u);
    EXPECT_EQ(sim.count("identity_requests"), 2u) << "the first's discovery and confirmation only";
    EXPECT_EQ(sim.count("frames_accepted"), frames);
}

// `tesseler assign 7:1 0:5` lands while a download looks for keyboards: the download sends the
// file with the assign, and the assign stays (see AssignDuringDiscovery.h).
TEST_F(DownloadSurroundings, AnAssignDuringDiscoveryIsSentAndNeverUndone) {
    SimulatedKeyboardProcess sim;
    checkAnAssignDuringDiscoveryIsSentAndNeverUndone(cli(), dir.path(), sim.name(), [&] {
        EXPECT_EQ(sim.stop(), 0) << sim.output();
        return sim.image();
    });
}

// The output going away mid-download ends nothing: the download goes on, its outcome is told on
// stderr, and the exit status is the download's.
TEST_F(DownloadSurroundings, OutputThatGoesAwayEndsNothingAndTheOutcomeIsStillTold) {
    struct Case {
        const char* name;
        bool pipe; // `| head -n 3`, else `> /dev/full`
        std::vector<std::string> keyboard;
        int status;
        std::vector<std::string> said;
        std::uint64_t accepted;
    };
    const Case cases[] = {
        {"closed pipe",
         true,
         {},
         0,
         {"tesseler: the progress could not be shown: Broken pipe\n",
          "tesseler: Complete. Please power off and power on your Tavrin/Olvane now\n"},
         frames},
        {"full disk",
         false,
         {},
         0,
         {"tesseler: the progress could not be shown: No space left on device\n",
          "tesseler: Complete. Please power off and power on your Tavrin/Olvane now\n"},
         frames},
        {"closed pipe, frame 300 refused",
         true,
         {"--reject-frame", "300"},
         1,
         {"tesseler: the progress could not be shown: Broken pipe\n", "(ERR_VERIFY)", powerCycle},
         299},
        {"full disk, frame 300 refused",
         false,
         {"--reject-frame", "300"},
         1,
         {"tesseler: the progress could not be shown: No space left on device\n", "(ERR_VERIFY)",
          powerCycle},
         299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedKeyboardProcess sim{c.keyboard};
        const auto err = file("err.txt");
        int status = -1;
        if (c.pipe) {
            // The shell's own status is head's; the command's is kept in a file.
            ChildProcess::Options options;
            options.stopSignal = SIGTERM;
            ChildProcess shell{
                "sh",
                {"-c",
                 "{ \"$0\" --user-folder \"$1\" download 2>\"$2\"; echo $? >\"$3\"; }"
                 " | head -n 3 >\"$4\"",
                 cli().string(), userFolder().string(), err.string(), file("status").string(),
                 file("head.out").string()},
                options};
            ASSERT_TRUE(shell.wait(std::chrono::seconds{180}));
            status = std::stoi(readText(file("status")));
            EXPECT_EQ(readText(file("head.out")), "0%\n1%\n2%\n");
        } else {
            ChildProcess::Options options;
            options.out = ChildProcess::Output::toFile("/dev/full");
            options.err = ChildProcess::Output::toFile(err);
            options.stopSignal = SIGTERM;
            ChildProcess download{
                cli(), {"--user-folder", userFolder().string(), "download"}, options};
            const auto ended = download.wait(std::chrono::seconds{180});
            ASSERT_TRUE(ended);
            status = *ended;
        }
        EXPECT_EQ(status, c.status);
        const std::string said = readText(err);
        for (const std::string& text : c.said)
            EXPECT_THAT(said, HasSubstr(text));
        EXPECT_THAT(said, Not(HasSubstr("cannot write the output")));
        ASSERT_EQ(sim.stop(), 0) << sim.output();
        EXPECT_EQ(sim.count("frames_accepted"), c.accepted);
    }
}

// When a signal reaches a running `tesseler download`, and what the command must do with it.
struct SignalCase {
    const char* name;
    std::vector<std::string> keyboard; // simulator options
    bool duringFrames;                 // sent once progress shows frames; else before them
    std::vector<int> signals;          // each after the command answered the one before
    int status;
    const char* message; // on stderr; empty: the command says nothing of a stop there
};

// Each case runs without and with --verbose, whose trace has a writer thread of its own.
class DownloadSignal : public DownloadSurroundings,
                       public testing::WithParamInterface<std::tuple<SignalCase, bool>> {};

TEST_P(DownloadSignal, StopsOnlyWhereItMayAndSaysWhatTheKeyboardHolds) {
    const auto& [c, verbose] = GetParam();
    SimulatedKeyboardProcess sim{c.keyboard};
    std::vector<std::string> arguments{"--user-folder", userFolder().string(), "download"};
    if (verbose)
        arguments.push_back("--verbose");
    auto download = start(arguments, "download");
    const auto outFile = file("download.out");
    const auto errFile = file("download.err");
    if (c.duringFrames) {
        ASSERT_TRUE(waitUntil(seen("download.out", "\n2%\n"), std::chrono::seconds{60}))
            << readText(errFile).substr(0, 4000);
    } else {
        // The download command starts its waiter first thing.
        ASSERT_TRUE(waitUntil([&] { return signalMasks(download->pid()).waiterSeen; }));
    }
    const SignalMasks masks = signalMasks(download->pid());
    EXPECT_TRUE(masks.waiterSeen);
    EXPECT_THAT(masks.taking, testing::IsEmpty());

    const std::string again = "press Ctrl-C again";
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
        download->signal(c.signals[i]);
        // A Ctrl-C while frames go out is answered with the warning; wait for it.
        if (c.duringFrames && c.signals[i] == SIGINT && i == 0) {
            ASSERT_TRUE(waitUntil(seen("download.err", again)))
                << readText(errFile).substr(0, 4000);
        }
    }
    const auto status = download->wait(std::chrono::seconds{120});
    ASSERT_TRUE(status) << "the command did not end";
    EXPECT_EQ(*status, c.status);
    const std::string out = readText(outFile);
    const std::string err = readText(errFile);
    if (*c.message == '\0') {
        EXPECT_THAT(err, Not(HasSubstr("stop")));
        if (!verbose) {
            EXPECT_THAT(err, Not(HasSubstr("tesseler:")));
        }
    } else {
        EXPECT_THAT(err, HasSubstr(c.message));
    }
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    if (!c.duringFrames) {
        EXPECT_EQ(sim.count("frames"), 0u);
        return;
    }
    const Bytes sent = imageOf(userPackage());

    if (c.status == 0) {
        EXPECT_THAT(out, HasSubstr("Complete\n"));
        EXPECT_EQ(sim.count("frames_accepted"), frames);
        EXPECT_TRUE(sim.image() == sent) << "the keyboard's image differs from the user package";
        return;
    }
    EXPECT_THAT(out, Not(HasSubstr("Complete")));
    EXPECT_EQ(sim.count("frames_rejected"), 0u);
    EXPECT_THAT(err, HasSubstr(powerCycle));
    // How far the command says it got is what the keyboard holds: no frame after the stop.
    std::smatch got;
    ASSERT_TRUE(std::regex_search(err, got, std::regex{"after ([0-9]+) of 917504 bytes"}))
        << err.substr(0, 4000);
    const std::uint64_t accepted = std::stoull(got[1]) / 1024;
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, frames);
    EXPECT_EQ(sim.count("frames"), accepted);
    EXPECT_EQ(sim.count("frames_accepted"), accepted);
    ASSERT_EQ(sent.size(), frames * 1024);
    EXPECT_TRUE(sim.image() ==
                Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(accepted * 1024)));
}

INSTANTIATE_TEST_SUITE_P(
    SimulatedKeyboard, DownloadSignal,
    testing::Combine(
        testing::Values(SignalCase{"InterruptBeforeFrames",
                                   {"--loader-silent"},
                                   false,
                                   {SIGINT},
                                   130,
                                   "tesseler: stopped; nothing was sent"},
                        SignalCase{"TerminateBeforeFrames",
                                   {"--loader-silent"},
                                   false,
                                   {SIGTERM},
                                   130,
                                   "tesseler: stopped; nothing was sent"},
                        SignalCase{"InterruptOnceWarnsAndGoesOn",
                                   slowKeyboard,
                                   true,
                                   {SIGINT},
                                   0,
                                   "stopping now would leave the keyboard half-written"},
                        SignalCase{"InterruptTwiceStops",
                                   slowKeyboard,
                                   true,
                                   {SIGINT, SIGINT},
                                   130,
                                   "download stopped on request after "},
                        SignalCase{"TerminateStops",
                                   slowKeyboard,
                                   true,
                                   {SIGTERM},
                                   130,
                                   "download stopped on request after "},
                        SignalCase{"HangUpIsIgnored", slowKeyboard, true, {SIGHUP}, 0, ""}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<SignalCase, bool>>& row) {
        return std::string{std::get<0>(row.param).name} +
               (std::get<1>(row.param) ? "Verbose" : "Quiet");
    });

// `devices --watch` ends with status 0 on Ctrl-C, with --verbose as without: no thread of it
// leaves the signal to its default action.
TEST_F(DownloadSurroundings, DevicesWatchEndsWithStatusZeroOnCtrlCWithAndWithoutVerbose) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        std::vector<std::string> arguments{"--user-folder", userFolder().string(), "devices",
                                           "--watch"};
        if (verbose)
            arguments.push_back("--verbose");
        auto watch = start(arguments, "watch");
        ASSERT_TRUE(waitUntil(seen("watch.err", "watching the keyboards")))
            << readText(file("watch.err"));
        const SignalMasks masks = signalMasks(watch->pid());
        EXPECT_TRUE(masks.waiterSeen);
        EXPECT_THAT(masks.taking, testing::IsEmpty());
        watch->signal(SIGINT);
        EXPECT_EQ(watch->wait(std::chrono::seconds{30}), 0) << readText(file("watch.err"));
    }
}

} // namespace
} // namespace tesseler::test
