// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The `tesseler` command on the ALSA sequencer of a real kernel, against USB keyboards made of
// gadgets (UsbGadgetKeyboard): runs inside the tests' VM (vm-run.sh), as root.
#include "AssignDuringDiscovery.h"
#include "ChildProcess.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "UsbGadgetKeyboard.h"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t frames = 896;
// Emulation makes everything 5 to 20 times slower; these are the tests' own waits, not the
// program's reply deadlines.
constexpr auto commandLimit = std::chrono::minutes{10};
constexpr auto watchLimit = std::chrono::seconds{60};
// How long the watch lets a USB arrival or removal settle before it looks again.
constexpr double usbSettleDelay = 1.0;

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes imageOf(const std::filesystem::path& package) {
    const std::string bytes = textOf(package);
    return bytes.size() < 16 ? Bytes{} : Bytes(bytes.begin() + 16, bytes.end());
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               Clock::time_point* when = nullptr) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    if (when != nullptr)
        *when = Clock::now();
    return true;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class AlsaCommands : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists("/dev/snd/seq"))
            << "no ALSA sequencer: these cases run inside the VM (tests/alsa-vm/vm-run.sh)";
        std::filesystem::create_directories(userFolder()); // --user-folder names an existing one
    }
    ProgramResult tesseler(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--user-folder", userFolder().string()});
        return runProgram(TESSELER_CLI, arguments, dir.path(), commandLimit);
    }
    std::filesystem::path userFolder() const { return dir.path() / "user"; }
    std::filesystem::path userPackage() const { return userFolder() / "modified.bin"; }
    // The index `tesseler ports` gives the device in its list of inputs or outputs; -1 if none.
    int portIndex(const std::string& heading, const std::string& device) {
        const auto ports = tesseler({"ports"});
        std::istringstream lines{ports.out};
        std::string line;
        bool inSection = false;
        while (std::getline(lines, line)) {
            if (!line.starts_with("  ")) {
                inSection = line == heading;
                continue;
            }
            std::smatch match;
            if (inSection && std::regex_match(line, match, std::regex{R"(  (\d+)  (.*))"}) &&
                match[2] == device)
                return std::stoi(match[1]);
        }
        return -1;
    }

    TempFolder dir;
};

TEST_F(AlsaCommands, TheKernelsSequencerIsTheDefaultMidiSystem) {
    const auto result = tesseler({"--verbose", "ports"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("MIDI system: ALSA (the default: the kernel has an ALSA "
                                      "sequencer, /dev/snd/seq)"));
}

// Two keyboards of one model are told apart by their sequencer numbers; the kernel's Midi Through
// port answers nothing and is no keyboard; a keyboard that does not answer the identity request
// is none either.
TEST_F(AlsaCommands, DevicesAndPortsNameEachUsbKeyboard) {
    UsbGadgetKeyboard first{"Tavrin", {"--model", "1"}, 0x0101};
    UsbGadgetKeyboard second{"Tavrin", {"--model", "1"}, 0x0102};
    UsbGadgetKeyboard olvane{"Olvane", {"--model", "2"}, 0x0201};
    UsbGadgetKeyboard silent{"Olvane", {"--identity", "none"}, 0x0202};
    ASSERT_NE(first.deviceName(), second.deviceName());

    const auto devices = tesseler({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    EXPECT_THAT(devices.out, HasSubstr("  " + first.deviceName() + "  model 1 (Tavrin)"));
    EXPECT_THAT(devices.out, HasSubstr("  " + second.deviceName() + "  model 1 (Tavrin)"));
    EXPECT_THAT(devices.out, HasSubstr("  " + olvane.deviceName() + "  model 2 (Olvane)"));
    EXPECT_THAT(devices.out, Not(HasSubstr(silent.deviceName())));
    EXPECT_THAT(devices.out, Not(HasSubstr("Midi Through")));
    EXPECT_EQ(std::count(devices.out.begin(), devices.out.end(), '\n'), 3) << devices.out;

    const auto ports = tesseler({"ports"});
    ASSERT_EQ(ports.status, 0) << ports.err;
    for (const auto* keyboard : {&first, &second, &olvane, &silent}) {
        EXPECT_GE(portIndex("MIDI inputs:", keyboard->deviceName()), 0) << ports.out;
        EXPECT_GE(portIndex("MIDI outputs:", keyboard->deviceName()), 0) << ports.out;
    }
    EXPECT_THAT(ports.out, HasSubstr("Midi Through:Midi Through Port-0 14:0"));
}

TEST_F(AlsaCommands, DownloadSendsTheRearrangedUserPackageByteForByte) {
    UsbGadgetKeyboard keyboard{"Olvane"};
    const auto assign = tesseler({"assign", "0:0", "7:0"});
    ASSERT_EQ(assign.status, 0) << assign.err;

    const auto started = Clock::now();
    const auto result = tesseler({"download"});
    const double seconds = secondsBetween(started, Clock::now());
    // The keyboard's counts first: a frame unanswered in time is then told apart from one lost.
    ASSERT_EQ(keyboard.stopSimulator(), 0) << keyboard.simulatorOutput();
    ASSERT_EQ(result.status, 0) << result.err << "the keyboard counted " << keyboard.count("frames")
                                << " frames, accepted " << keyboard.count("frames_accepted")
                                << ", bad messages " << keyboard.count("bad_messages");
    EXPECT_THAT(result.out,
                HasSubstr("100%\nComplete\nPlease power off and power on your Tavrin/Olvane now"));
    EXPECT_EQ(keyboard.count("frames_accepted"), frames);
    EXPECT_EQ(keyboard.count("bad_messages"), 0u);
    const Bytes sent = imageOf(userPackage());
    ASSERT_EQ(sent.size(), frames * 1024);
    EXPECT_TRUE(keyboard.image() == sent) << "the keyboard's image differs from the user package";
    std::cout << "figure: download of " << frames << " frames over USB MIDI: " << seconds << " s\n";
}

// The race of issue 23 on USB MIDI: an assign that lands during the download's discovery is
// sent and never undone (see AssignDuringDiscovery.h).
TEST_F(AlsaCommands, AnAssignDuringDiscoveryIsSentAndNeverUndone) {
    UsbGadgetKeyboard keyboard{"Olvane"};
    checkAnAssignDuringDiscoveryIsSentAndNeverUndone(
        TESSELER_CLI, dir.path() / "race", keyboard.deviceName(), [&] {
            EXPECT_EQ(keyboard.stopSimulator(), 0) << keyboard.simulatorOutput();
            return keyboard.image();
        });
}

// One way a download fails, as the keyboard shows it, and what the command must say.
struct Fault {
    const char* name;
    std::vector<std::string> options;
    const char* message;
    std::uint64_t framesAccepted;
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class AlsaDownloadFault : public AlsaCommands, public testing::WithParamInterface<Fault> {};

TEST_P(AlsaDownloadFault, EndsWithAClearMessageAndAFailureStatus) {
    const Fault& fault = GetParam();
    UsbGadgetKeyboard keyboard{"Tavrin", fault.options};
    const auto result = tesseler({"download"});
    ASSERT_TRUE(result.status) << "the command did not end";
    EXPECT_EQ(*result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr(fault.message));
    EXPECT_THAT(result.out, Not(HasSubstr("Complete")));
    ASSERT_EQ(keyboard.stopSimulator(), 0) << keyboard.simulatorOutput();
    EXPECT_EQ(keyboard.count("frames_accepted"), fault.framesAccepted);
    EXPECT_EQ(keyboard.count("frames"), fault.framesAccepted == 0 ? 0 : fault.framesAccepted + 1)
        << "nothing is sent after the first frame that fails";
}

INSTANTIATE_TEST_SUITE_P(
    UsbKeyboard, AlsaDownloadFault,
    testing::Values(
        Fault{"LoaderResetFirst",
              {"--model", "1", "--loader-status", "0x15"},
              "Product Reset: Please power off and power on your Tavrin/Olvane and re-download",
              0},
        Fault{"Frame3Rejected",
              {"--model", "1", "--reject-frame", "3", "--reject-status", "0x24"},
              "(ERR_VERIFY)",
              2},
        Fault{"Frame5Silent", {"--model", "1", "--silent-frame", "5"}, "(No reply)", 4},
        Fault{"NoIdentity", {"--identity", "none"}, "no keyboard found", 0}),
    [](const testing::TestParamInfo<Fault>& row) { return row.param.name; });

TEST_F(AlsaCommands, InfoPrintsTheReportText) {
    UsbGadgetKeyboard keyboard{"Olvane", {"--report", "Olvane v1.02 serial 0042"}, 0x0201};
    const int input = portIndex("MIDI inputs:", keyboard.deviceName());
    const int output = portIndex("MIDI outputs:", keyboard.deviceName());
    ASSERT_GE(input, 0);
    ASSERT_GE(output, 0);
    const auto result =
        tesseler({"info", "--input", std::to_string(input), "--output", std::to_string(output)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Olvane v1.02 serial 0042\n");
}

// Two downloads to one keyboard never interleave: the second is refused while the first runs.
// The first is then stopped (SIGTERM stops after the current frame): the byte-exact case above
// already sends the whole package.
TEST_F(AlsaCommands, ASecondDownloadToTheSameKeyboardIsRefused) {
    UsbGadgetKeyboard keyboard{"Olvane"};
    ChildProcess first{TESSELER_CLI,
                       {"--user-folder", userFolder().string(), "download"},
                       dir.path() / "first-out.txt",
                       dir.path() / "first-err.txt"};
    ASSERT_TRUE(waitUntil(
        [&] { return textOf(dir.path() / "first-out.txt").find("5%") != std::string::npos; },
        commandLimit))
        << textOf(dir.path() / "first-err.txt");

    const auto second = tesseler({"download"});
    ASSERT_TRUE(second.status);
    EXPECT_EQ(*second.status, 1);
    EXPECT_THAT(second.err,
                HasSubstr("Another download to \"" + keyboard.deviceName() + "\" is running"));

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(commandLimit), 130) << textOf(dir.path() / "first-err.txt");
    ASSERT_EQ(keyboard.stopSimulator(), 0) << keyboard.simulatorOutput();
    EXPECT_EQ(keyboard.count("loader_requests"), 1u) << "the second sent nothing";
    EXPECT_EQ(keyboard.count("frames_rejected"), 0u);
}

// The cable pulled mid-download: the sequencer drops our sending client's subscription with the
// keyboard's client, and the frame in flight is never answered. The download ends with that and
// the power-cycle request; it neither hangs nor claims success.
TEST_F(AlsaCommands, KeyboardUnpluggedMidDownloadEndsTheDownloadWithAMessage) {
    UsbGadgetKeyboard keyboard{"Olvane"};
    ChildProcess download{TESSELER_CLI,
                          {"--user-folder", userFolder().string(), "download"},
                          dir.path() / "out.txt",
                          dir.path() / "err.txt"};
    ASSERT_TRUE(
        waitUntil([&] { return textOf(dir.path() / "out.txt").find("10%") != std::string::npos; },
                  commandLimit))
        << textOf(dir.path() / "err.txt");
    keyboard.unplug();
    const auto status = download.wait(commandLimit);
    ASSERT_TRUE(status) << "the download hangs after the keyboard went away";
    EXPECT_EQ(*status, 1);
    const std::string err = textOf(dir.path() / "err.txt");
    EXPECT_THAT(err, HasSubstr("Download did not complete successfully (No reply)"));
    EXPECT_THAT(err, HasSubstr("and re-download the firmware"));
    EXPECT_THAT(textOf(dir.path() / "out.txt"), Not(HasSubstr("Complete")));
}

// `devices --watch` follows the cable: a line for each plug, unplug and replug, soon after the
// keyboard's sequencer client came or went: within the settle delay after a USB event (1 s) and
// one look at the devices, which is timed here as a whole `tesseler devices`.
TEST_F(AlsaCommands, DevicesWatchFollowsPlugUnplugAndReplug) {
    UsbGadgetKeyboard keyboard{"Tavrin", {"--model", "1"}, 0x0101};
    const auto looked = Clock::now();
    const auto devices = tesseler({"devices"});
    const double look = secondsBetween(looked, Clock::now());
    ASSERT_EQ(devices.status, 0) << devices.err;
    keyboard.unplug();
    std::cout << "figure: tesseler devices with one keyboard: " << look << " s\n";

    ChildProcess::Options options;
    options.out = ChildProcess::Output::toFile(dir.path() / "watch.out");
    options.err = ChildProcess::Output::toFile(dir.path() / "watch.err");
    ChildProcess watch{
        TESSELER_CLI, {"--user-folder", userFolder().string(), "devices", "--watch"}, options};
    const auto out = [&] { return textOf(dir.path() / "watch.out"); };
    ASSERT_TRUE(waitUntil(
        [&] { return textOf(dir.path() / "watch.err").find("watching") != std::string::npos; },
        watchLimit))
        << textOf(dir.path() / "watch.err");

    std::string expected;
    const auto awaitLine = [&](const std::string& line, Clock::time_point change,
                               const char* what) {
        expected += line;
        Clock::time_point printed;
        ASSERT_TRUE(waitUntil([&] { return out() == expected; }, watchLimit, &printed))
            << out() << textOf(dir.path() / "watch.err");
        const double latency = secondsBetween(change, printed);
        std::cout << "figure: devices --watch, " << what << ": " << latency
                  << " s after the sequencer client changed\n";
        EXPECT_LT(latency, usbSettleDelay + look) << what;
    };
    for (const char* round : {"plug", "replug"}) {
        const auto plugged = keyboard.plug();
        const std::string name = keyboard.deviceName();
        awaitLine("added: " + name + "  model 1 (Tavrin)\n", plugged, round);
        awaitLine("removed: " + name + "\n", keyboard.unplug(), "unplug");
    }
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(watchLimit), 0) << textOf(dir.path() / "watch.err");
}

} // namespace
} // namespace tesseler::test
