// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "BridgeClient.h"
#include "ChildProcess.h"
#include "OwnPorts.h"
#include "ProgramResult.h"
#include "SimulatedKeyboardProcess.h"
#include "TempFolder.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiFirmwareDownloader.h"
#include "presets/UserFolderLock.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t frames = 896;
constexpr std::uint64_t messagesPerFrame = 46;

std::filesystem::path cli() {
    return TESSELER_CLI;
}

Bytes fileBytes(const std::filesystem::path& path) {
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

Bytes imageOf(const std::filesystem::path& package) {
    Bytes bytes = fileBytes(package);
    return bytes.size() < 16 ? Bytes{} : Bytes(bytes.begin() + 16, bytes.end());
}

class DeviceCommands : public testing::Test {
protected:
    // --user-folder names an existing folder.
    void SetUp() override { std::filesystem::create_directories(userFolder()); }
    ProgramResult tesseler(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--user-folder", userFolder().string()});
        return runProgram(cli(), arguments, dir.path());
    }
    std::filesystem::path userFolder() const { return dir.path() / "user"; }
    std::filesystem::path userPackage() const { return userFolder() / "modified.bin"; }

    TempFolder dir;
};

TEST_F(DeviceCommands, DevicesListsKeyboardsThatAnswerAsKeyboards) {
    SimulatedKeyboardProcess olvane{{"--model", "2"}};
    SimulatedKeyboardProcess tavrin7F{{"--model", "1", "--device-number", "0x7F"}};
    SimulatedKeyboardProcess longReply{{"--identity", "long"}};
    SimulatedKeyboardProcess silent{{"--identity", "none"}};
    const auto result = tesseler({"devices"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr(olvane.name() + "  model 2 (Olvane)"));
    EXPECT_THAT(result.out, HasSubstr(tavrin7F.name() + "  model 1 (Tavrin)"));
    EXPECT_THAT(result.out, Not(HasSubstr(longReply.name())));
    EXPECT_THAT(result.out, Not(HasSubstr(silent.name())));
}

TEST_F(DeviceCommands, PortsListsBothDirectionsOfTheKeyboard) {
    SimulatedKeyboardProcess sim;
    const auto result = tesseler({"ports"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  " + std::to_string(sim.inputIndex()) + "  " + sim.name()));
    EXPECT_THAT(result.out,
                HasSubstr("  " + std::to_string(sim.outputIndex()) + "  " + sim.name()));
}

TEST_F(DeviceCommands, DevicesAndPortsNameEachDeviceBehindABridge) {
    BridgeClient bridge{{{"Tavrin", 1}, {"Olvane", 2}}, BridgeClient::Naming::a2j};
    const auto devices = tesseler({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    EXPECT_THAT(devices.out, HasSubstr("  " + bridge.deviceName(0) + "  model 1 (Tavrin)"));
    EXPECT_THAT(devices.out, HasSubstr("  " + bridge.deviceName(1) + "  model 2 (Olvane)"));
    EXPECT_THAT(devices.out, Not(HasSubstr(bridge.clientName())));

    const auto ports = tesseler({"ports"});
    ASSERT_EQ(ports.status, 0) << ports.err;
    for (std::size_t k = 0; k < bridge.size(); ++k) {
        // "  <index>  <name>" once among the inputs and once among the outputs.
        const std::string entry = "  " + bridge.deviceName(k) + "\n";
        std::size_t count = 0;
        for (auto at = ports.out.find(entry); at != std::string::npos;
             at = ports.out.find(entry, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << ports.out;
    }
}

TEST_F(DeviceCommands, DevicesWatchPrintsKeyboardsAsTheyComeAndGoUntilCtrlC) {
    ChildProcess::Options options;
    options.out = ChildProcess::Output::toFile(dir.path() / "watch.out");
    options.err = ChildProcess::Output::toFile(dir.path() / "watch.err");
    ChildProcess watch{
        cli(), {"--user-folder", userFolder().string(), "devices", "--watch"}, options};
    const auto out = [&] { return readText(dir.path() / "watch.out"); };
    ASSERT_TRUE(waitUntil([&] {
        return readText(dir.path() / "watch.err").find("watching") != std::string::npos;
    })) << readText(dir.path() / "watch.err");
    EXPECT_EQ(out(), "") << "no keyboard yet";

    auto sim = std::make_unique<SimulatedKeyboardProcess>(std::vector<std::string>{"--model", "2"});
    const std::string added = "added: " + sim->name() + "  model 2 (Olvane)\n";
    ASSERT_TRUE(
        waitUntil([&] { return out().find(added) != std::string::npos; }, std::chrono::seconds{60}))
        << out();
    ASSERT_EQ(sim->stop(), 0);
    const std::string removed = "removed: " + sim->name() + "\n";
    sim.reset();
    ASSERT_TRUE(waitUntil([&] { return out().find(removed) != std::string::npos; },
                          std::chrono::seconds{60}))
        << out();
    EXPECT_EQ(out(), added + removed) << "one line each";

    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(std::chrono::seconds{30}), 0) << readText(dir.path() / "watch.err");
}

TEST_F(DeviceCommands, ASecondCopyBesideARunningOneFindsTheKeyboard) {
    // A copy that keeps its client open (as the window does) beside copies that come and go.
    // PipeWire gives them all the same client names; each must still reach its own ports.
    SimulatedKeyboardProcess sim{{"--model", "2"}};
    ChildProcess::Options options;
    options.out = ChildProcess::Output::toFile(dir.path() / "watch.out");
    options.err = ChildProcess::Output::toFile(dir.path() / "watch.err");
    ChildProcess watch{
        cli(), {"--user-folder", userFolder().string(), "devices", "--watch"}, options};
    ASSERT_TRUE(waitUntil([&] {
        return readText(dir.path() / "watch.out").find("added: " + sim.name()) != std::string::npos;
    })) << readText(dir.path() / "watch.err");
    for (int copy = 1; copy <= 3; ++copy) {
        SCOPED_TRACE(copy);
        const auto result = tesseler({"devices"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.out, HasSubstr(sim.name() + "  model 2 (Olvane)"));
    }
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(std::chrono::seconds{30}), 0) << readText(dir.path() / "watch.err");
}

TEST_F(DeviceCommands, DownloadSendsTheRearrangedUserPackageByteForByte) {
    SimulatedKeyboardProcess sim;
    const auto assign = tesseler({"assign", "0:0", "7:0"});
    ASSERT_EQ(assign.status, 0) << assign.err;

    const auto result = tesseler({"download"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("0%\n"));
    EXPECT_THAT(result.out, HasSubstr("50%\n"));
    EXPECT_THAT(result.out,
                HasSubstr("100%\nComplete\nPlease power off and power on your Tavrin/Olvane now"));

    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("frame_messages"), frames * messagesPerFrame) << "no message lost";
    EXPECT_EQ(sim.count("frames_accepted"), frames);
    EXPECT_EQ(sim.count("lost_events"), 0u);
    const Bytes sent = imageOf(userPackage());
    ASSERT_EQ(sent.size(), frames * 1024);
    EXPECT_NE(sent, imageOf(TESSELER_EMBEDDED_PACKAGE_FILE)) << "the assign must show";
    EXPECT_TRUE(sim.image() == sent) << "the keyboard's image differs from the user package";
}

// The shift through the command: "Aaa Synth", a silent device listed before the chosen
// "Bench Keys", vanishes between the command's discovery and its confirmation, so the index
// discovery found the keyboard at now names "Zed Keys". The command is held there by the user
// folder's lock, which it takes first after its discovery, so the shift lands between the two
// every time. Only the chosen keyboard hears anything but discovery's identity requests. (The
// other shifts and moments: midi `Jack/PortShift.*` against the platform.)
TEST_F(DeviceCommands, ADeviceGoneBeforeTheConfirmationShiftsNothingSentElsewhere) {
    SimulatedKeyboardProcess aaa{{"--identity", "none"}, "Aaa Synth"};
    SimulatedKeyboardProcess bench{{}, "Bench Keys"};
    SimulatedKeyboardProcess zed{{}, "Zed Keys"};
    std::optional<std::unique_ptr<UserFolderLock>> held{UserFolderLock::take(userFolder())};
    const auto err = dir.path() / "err.txt";
    ChildProcess download{
        cli(),
        {"--user-folder", userFolder().string(), "--verbose", "download", "--device", "1"},
        dir.path() / "out.txt",
        err};
    // Discovery is over once both keyboards answered; the command then waits for the lock.
    ASSERT_TRUE(waitUntil([&] {
        const std::string trace = readText(err);
        return trace.find("<- Bench Keys: F0 7E") != std::string::npos &&
               trace.find("<- Zed Keys: F0 7E") != std::string::npos;
    })) << readText(err);
    const auto found = bench.inputIndex();
    ASSERT_EQ(aaa.stop(), 0) << aaa.output();
    // PipeWire lists a client's going a moment later than jackd, and may list in another order.
    if (!waitUntil([&] { return zed.inputIndex() == found; }, std::chrono::seconds{5}))
        GTEST_SKIP() << "the listing's indexes did not move on this server (PipeWire lists in "
                        "an order of its own): there is no shift to test";
    held.reset();

    ASSERT_EQ(download.wait(std::chrono::seconds{120}), 0) << readText(err).substr(0, 4000);
    EXPECT_THAT(readText(dir.path() / "out.txt"), HasSubstr("Complete\n"));
    ASSERT_EQ(bench.stop(), 0) << bench.output();
    EXPECT_EQ(bench.count("frames_accepted"), frames);
    ASSERT_EQ(zed.stop(), 0) << zed.output();
    for (const auto* other : {&aaa, &zed})
        EXPECT_EQ(other->count("messages"), other->count("identity_requests"))
            << other->name() << " heard more than identity requests";
}

TEST_F(DeviceCommands, DownloadWithNoKeyboardSaysSo) {
    const auto result = tesseler({"download"});
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.err, HasSubstr("no keyboard found"));
}

// Which keyboards there are is known only once they are found: a number beyond them fails the
// run (1) and says how many there are, while 0 is wrong on the command line alone (2). Nothing
// is sent to any keyboard.
TEST_F(DeviceCommands, AKeyboardNumberBeyondThoseFoundFailsTheRun) {
    SimulatedKeyboardProcess sim;
    for (const char* number : {"2", "99999999999999999999"}) {
        SCOPED_TRACE(number);
        const auto result = tesseler({"download", "--device", number});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tesseler: --device " + std::string{number} +
                                  ": only 1 keyboard found; nothing was sent\n");
    }
    const auto zero = tesseler({"download", "--device", "0"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err, "tesseler: --device: expected a number from 1 up, not '0'\nTry "
                        "'tesseler --help' for more information.\n");
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("loader_requests"), 0u);
}

TEST_F(DeviceCommands, InfoPrintsTheReportText) {
    SimulatedKeyboardProcess sim{{"--report", "Olvane v1.02 serial 0042"}};
    const auto result = tesseler({"info", "--input", std::to_string(sim.inputIndex()), "--output",
                                  std::to_string(sim.outputIndex())});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Olvane v1.02 serial 0042\n");

    const auto missing =
        tesseler({"info", "--input", std::to_string(sim.inputIndex()), "--output", "999"});
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.err, HasSubstr("no MIDI output 999"));
}

// A report whose text would clear the screen and retitle the terminal reaches it escaped.
TEST_F(DeviceCommands, InfoEscapesTheReportsControlCharacters) {
    SimulatedKeyboardProcess sim{{"--report", "Olvane\x1b]0;owned\x07\x1b[2J\x1b[1;1H\rv1.02"}};
    const auto result = tesseler({"info", "--input", std::to_string(sim.inputIndex()), "--output",
                                  std::to_string(sim.outputIndex())});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Olvane\\x1b]0;owned\\x07\\x1b[2J\\x1b[1;1H\\rv1.02\n");
}

// What a bug report needs from --verbose: the system and why, the ports, and the messages both
// ways in short hex, long ones cut to their first bytes and length.
TEST_F(DeviceCommands, VerboseTellsTheMidiSystemThePortsAndEveryMessage) {
    SimulatedKeyboardProcess sim{{"--reject-frame", "1"}};
    const auto download = tesseler({"--verbose", "download"});
    ASSERT_TRUE(download.status);
    EXPECT_EQ(*download.status, 1) << download.err;
    const std::string& err = download.err;
    EXPECT_THAT(err, HasSubstr("tesseler: MIDI system: JACK (chosen by TESSELER_MIDI_API)\n"));
    EXPECT_THAT(err, HasSubstr("tesseler: MIDI input " + std::to_string(sim.inputIndex()) + ": " +
                               sim.name() + "\n"));
    // Discovery's identity request and the answer (model 2).
    EXPECT_THAT(err, HasSubstr("tesseler: -> " + sim.name() + ": F0 7E 00 06 01 F7\n"));
    EXPECT_THAT(err, HasSubstr("tesseler: <- " + sim.name() + ": F0 7E 00 06 02 32"));
    // A frame's messages are 48 bytes of hexadecimal text; the rejection ends the download.
    const std::regex frameMessage{"tesseler: -> " + sim.name() +
                                  ": F0( [0-9A-F]{2}){15} \\.\\.\\. \\(48 bytes\\)\n"};
    EXPECT_TRUE(std::regex_search(err, frameMessage)) << err.substr(0, 2000);
    EXPECT_THAT(err, HasSubstr("tesseler: <- " + sim.name() + ": F0 24 F7\n"));
    // The trace is written out before the command's last words.
    EXPECT_THAT(err.substr(err.rfind("tesseler: ->")),
                HasSubstr("tesseler: Download did not complete successfully (ERR_VERIFY)"));

    const auto quiet = tesseler({"devices"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "") << "no trace without --verbose";
}

TEST_F(DeviceCommands, ADownloadIsTheProgramsTwoClientsOnTheServer) {
    // What a JACK user's patchbay shows while the command discovers and downloads.
    SimulatedKeyboardProcess sim;
    const PortCensus census;
    ChildProcess download{cli(),
                          {"--user-folder", userFolder().string(), "download"},
                          dir.path() / "out.txt",
                          dir.path() / "err.txt"};
    std::set<std::string> clients;
    std::size_t mostPorts = 0;
    while (download.running()) {
        const auto ports = census.ports();
        for (const auto& port : ports)
            clients.insert(port.client);
        mostPorts = std::max(mostPorts, ports.size());
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
    }
    ASSERT_EQ(download.wait(std::chrono::seconds{1}), 0) << readText(dir.path() / "err.txt");
    // One sends and one receives, so the server never sees a loop through the keyboard.
    EXPECT_EQ(clients, (std::set<std::string>{"Preset Tesseler", "Preset Tesseler in"}));
    EXPECT_GE(mostPorts, 2u) << "the download's ports were seen";
}

TEST_F(DeviceCommands, KeyboardUnpluggedMidDownloadEndsTheDownloadWithAMessage) {
    SimulatedKeyboardProcess sim;
    ChildProcess download{cli(),
                          {"--user-folder", userFolder().string(), "download"},
                          dir.path() / "out.txt",
                          dir.path() / "err.txt"};
    ASSERT_TRUE(
        waitUntil([&] { return readText(dir.path() / "out.txt").find("10%") != std::string::npos; },
                  std::chrono::seconds{60}));
    sim.kill();
    // A lost keyboard costs one frame time-out, and the JACK server (synchronous) stalls a few
    // seconds over the killed client; far less than this.
    const auto status = download.wait(std::chrono::seconds{60});
    ASSERT_TRUE(status) << "the download hangs after the keyboard went away";
    EXPECT_NE(*status, 0);
    const std::string err = readText(dir.path() / "err.txt");
    EXPECT_THAT(err, HasSubstr("Download did not complete successfully (No reply)"));
    EXPECT_THAT(err, HasSubstr("and re-download the firmware"));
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

class DownloadFault : public DeviceCommands, public testing::WithParamInterface<Fault> {};

TEST_P(DownloadFault, EndsWithAClearMessageAndAFailureStatus) {
    const Fault& fault = GetParam();
    SimulatedKeyboardProcess sim{fault.options};
    const auto result = tesseler({"download"});
    ASSERT_TRUE(result.status) << "the command did not end";
    EXPECT_NE(*result.status, 0);
    EXPECT_THAT(result.err, HasSubstr(fault.message));
    EXPECT_THAT(result.out, Not(HasSubstr("Complete")));
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("frames_accepted"), fault.framesAccepted);
    EXPECT_EQ(sim.count("frames"), fault.framesAccepted == 0 ? 0 : fault.framesAccepted + 1)
        << "nothing is sent after the first frame that fails";
}

const char* const notStarted = "did not start its loader; nothing was sent";
const char* const unanswered =
    "did not answer the loader request in time; nothing was sent, but it may be waiting in its "
    "loader. Please power off and power on your Tavrin/Olvane, then try again.";
// The loader's answer half a second after the command stopped waiting for it.
const std::string lateLoader = std::to_string(
    (KeyboardSettings::loaderReplyTimeout * MidiFirmwareDownloader::timeoutScale).count() + 500);

INSTANTIATE_TEST_SUITE_P(
    SimulatedKeyboard, DownloadFault,
    testing::Values(
        Fault{"LoaderResetFirst",
              {"--loader-status", "0x15"},
              "Product Reset: Please power off and power on your Tavrin/Olvane and re-download",
              0},
        Fault{"LoaderOtherStatus", {"--loader-status", "0x30"}, notStarted, 0},
        Fault{"LoaderSilent", {"--loader-silent"}, unanswered, 0},
        Fault{"LoaderLate", {"--late-loader", lateLoader}, unanswered, 0},
        Fault{"Frame3ErrCrc", {"--reject-frame", "3", "--reject-status", "0x20"}, "(ERR_CRC)", 2},
        Fault{"Frame3ErrCode", {"--reject-frame", "3", "--reject-status", "0x21"}, "(ERR_CODE)", 2},
        Fault{"Frame3ErrLen", {"--reject-frame", "3", "--reject-status", "0x22"}, "(ERR_LEN)", 2},
        Fault{"Frame3ErrEof", {"--reject-frame", "3", "--reject-status", "0x23"}, "(ERR_EOF)", 2},
        Fault{"Frame3ErrVerify",
              {"--reject-frame", "3", "--reject-status", "0x24"},
              "(ERR_VERIFY)",
              2},
        Fault{
            "Frame3ErrErase", {"--reject-frame", "3", "--reject-status", "0x25"}, "(ERR_ERASE)", 2},
        Fault{
            "Frame3ErrReset", {"--reject-frame", "3", "--reject-status", "0x77"}, "(ERR_RESET)", 2},
        Fault{"Frame5Silent", {"--silent-frame", "5"}, "(No reply)", 4}),
    [](const testing::TestParamInfo<Fault>& row) { return row.param.name; });

// A path that repeats every reply: the copy of frame 895's reply must not pass for frame 896's,
// whose true answer is a rejection.
TEST_F(DeviceCommands, RepeatedRepliesAreABrokenDialogueNotAnAcceptance) {
    SimulatedKeyboardProcess sim{{"--reply-copies", "2", "--reject-frame", "896"}};
    const auto result = tesseler({"download"});
    ASSERT_TRUE(result.status) << "the command did not end";
    EXPECT_NE(*result.status, 0);
    EXPECT_THAT(result.err, HasSubstr("(the keyboard answered twice)"));
    EXPECT_THAT(result.err, HasSubstr("and re-download the firmware"));
    EXPECT_THAT(result.out, Not(HasSubstr("Complete")));
}

// Two downloads to one keyboard never interleave: the second is refused while the first runs,
// and its discovery does not even ask the busy keyboard who it is.
TEST_F(DeviceCommands, ASecondDownloadToTheSameKeyboardIsRefused) {
    SimulatedKeyboardProcess sim;
    ChildProcess first{cli(),
                       {"--user-folder", userFolder().string(), "download"},
                       dir.path() / "first-out.txt",
                       dir.path() / "first-err.txt"};
    ASSERT_TRUE(waitUntil(
        [&] { return readText(dir.path() / "first-out.txt").find("5%") != std::string::npos; },
        std::chrono::seconds{60}))
        << readText(dir.path() / "first-err.txt");

    const auto devices = tesseler({"devices"});
    EXPECT_THAT(devices.out, HasSubstr(sim.name() + "  busy"));
    const auto second = tesseler({"download"});
    ASSERT_TRUE(second.status);
    EXPECT_NE(*second.status, 0);
    EXPECT_THAT(second.err, HasSubstr("Another download to \"" + sim.name() + "\" is running"));

    const auto status = first.wait(std::chrono::seconds{120});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << readText(dir.path() / "first-err.txt");
    EXPECT_THAT(readText(dir.path() / "first-out.txt"), HasSubstr("Complete"));
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("loader_requests"), 1u);
    EXPECT_EQ(sim.count("identity_requests"), 2u) << "the first's discovery and confirmation only";
    EXPECT_EQ(sim.count("frames_accepted"), frames);
    EXPECT_TRUE(sim.image() == imageOf(userPackage()));
}

TEST_F(DeviceCommands, AKeyboardThatStallsLeavesNoFailureUnexplained) {
    // A synchronous jackd waits for the stalled keyboard; PipeWire runs on without it and loses
    // what was in flight, without reporting an xrun. Either way the user learns what happened.
    SimulatedKeyboardProcess sim;
    ChildProcess download{cli(),
                          {"--user-folder", userFolder().string(), "download"},
                          dir.path() / "out.txt",
                          dir.path() / "err.txt"};
    ASSERT_TRUE(
        waitUntil([&] { return readText(dir.path() / "out.txt").find("5%") != std::string::npos; },
                  std::chrono::seconds{60}))
        << readText(dir.path() / "err.txt");
    sim.pause(std::chrono::milliseconds{300});
    const auto status = download.wait(std::chrono::seconds{120});
    ASSERT_TRUE(status);
    const std::string err = readText(dir.path() / "err.txt");
    if (*status == 0) {
        EXPECT_THAT(readText(dir.path() / "out.txt"), HasSubstr("Complete"));
        ASSERT_EQ(sim.stop(), 0) << sim.output();
        EXPECT_EQ(sim.count("frames_accepted"), frames);
    } else {
        EXPECT_THAT(err, HasSubstr("The MIDI server reported"));
        EXPECT_THAT(err, HasSubstr("power off and power on"));
    }
}

// A user package file that is not the factory image with the user's entries is never sent: it is
// set aside, the slots that still name factory programs are carried over, and the user is told.
TEST_F(DeviceCommands, ADamagedUserPackageIsNeverSent) {
    struct Damage {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"cut", [](Bytes& b) { b.resize(307216); }},
        {"extended", [](Bytes& b) { b.resize(b.size() + 1024, 0xFF); }},
        {"header", [](Bytes& b) { b[5] ^= 0x01; }},
    };
    SimulatedKeyboardProcess sim;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        const auto assign = tesseler({"assign", "7:0", "7:38"});
        ASSERT_EQ(assign.status, 0) << assign.err;
        Bytes bytes = fileBytes(userPackage());
        damage.apply(bytes);
        std::ofstream(userPackage(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        const auto result = tesseler({"download"});
        ASSERT_TRUE(result.status);
        EXPECT_NE(*result.status, 0);
        EXPECT_THAT(result.err,
                    HasSubstr("nothing was sent to the keyboard. Then download again."));
        EXPECT_THAT(result.out, Not(HasSubstr("%")));

        // The slot assigned before the damage is still assigned.
        const auto factory = tesseler({"list", "--factory"});
        const auto list = tesseler({"list"});
        const auto nameOf = [](const std::string& text, const std::string& slot) {
            const auto at = text.find(slot + " ");
            return at == std::string::npos
                       ? std::string{}
                       : text.substr(at + slot.size() + 1,
                                     text.find('\n', at) - at - slot.size() - 1);
        };
        EXPECT_EQ(nameOf(list.out, "007:000"), nameOf(factory.out, "007:038"));
        EXPECT_THAT(list.err, Not(HasSubstr("could not be used"))) << "the new file is sound";
    }
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("loader_requests"), 0u);
}

TEST_F(DeviceCommands, RepliesSplitInPartsStillCarryTheWholeDownload) {
    SimulatedKeyboardProcess sim{{"--split-replies", "3"}};
    const auto result = tesseler({"download"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_EQ(sim.stop(), 0) << sim.output();
    EXPECT_EQ(sim.count("frames_accepted"), frames);
    EXPECT_TRUE(sim.image() == imageOf(userPackage()));
}

} // namespace
} // namespace tesseler::test
