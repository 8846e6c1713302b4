#include "ChildProcess.h"
#include "OwnPorts.h"
#include "SimulatedKeyboardProcess.h"
#include "TempDir.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
    ProgramResult tesseler(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--user-folder", userFolder().string()});
        return runProgram(cli(), arguments, dir.path());
    }
    std::filesystem::path userFolder() const { return dir.path() / "user"; }
    std::filesystem::path userPackage() const { return userFolder() / "modified.bin"; }

    TempDir dir;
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

TEST_F(DeviceCommands, DownloadWithNoKeyboardSaysSo) {
    const auto result = tesseler({"download"});
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.err, HasSubstr("no keyboard found"));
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

TEST_F(DeviceCommands, ADownloadIsOneClientOfOursOnTheServer) {
    // What a JACK user's patchbay shows while the command discovers and downloads.
    SimulatedKeyboardProcess sim;
    ChildProcess download{cli(),
                          {"--user-folder", userFolder().string(), "download"},
                          dir.path() / "out.txt",
                          dir.path() / "err.txt"};
    std::set<std::string> clients;
    std::size_t mostPorts = 0;
    while (download.running()) {
        const auto ports = ownPorts();
        for (const auto& port : ports)
            clients.insert(port.client);
        mostPorts = std::max(mostPorts, ports.size());
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
    }
    ASSERT_EQ(download.wait(std::chrono::seconds{1}), 0) << readText(dir.path() / "err.txt");
    EXPECT_EQ(clients.size(), 1u) << "clients of ours seen: " << clients.size();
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

const char* const notStarted = "the keyboard did not start its loader";

INSTANTIATE_TEST_SUITE_P(
    SimulatedKeyboard, DownloadFault,
    testing::Values(
        Fault{"LoaderResetFirst",
              {"--loader-status", "0x15"},
              "Product Reset: Please power off and power on your Tavrin/Olvane and re-download",
              0},
        Fault{"LoaderOtherStatus", {"--loader-status", "0x30"}, notStarted, 0},
        Fault{"LoaderSilent", {"--loader-silent"}, notStarted, 0},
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
