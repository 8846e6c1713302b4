// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"
#include "FileContents.h"
#include "ProgramResult.h"
#include "SimulatedKeyboardProcess.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

// Runs the command-line program against simulated keyboards and checks what it later reports about
// each one. Every run gets the same user folder, so what one command leaves there is available to
// the next: downloads and an assignment come first, then the reports on them. A download is
// addressed by keyboard name, which is turned into a number through a fresh device listing, so
// that keyboard has to be running at that moment.
class History : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(userFolder); }

    ProgramResult tesseler(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--user-folder", userFolder.string()});
        return runProgram(TESSELER_CLI, arguments, dir.path());
    }
    // The number `devices` gives the keyboard of that name.
    std::string numberOf(const std::string& name) {
        const auto devices = tesseler({"devices"});
        std::istringstream lines(devices.out);
        for (std::string line; std::getline(lines, line);) {
            const auto gap = line.find("  ");
            // The two spaces after the name are compared as well, so a name that merely begins
            // another one does not match. In "1  History Beta  model 2" the gap is at 1 and the
            // result is "1".
            if (gap != std::string::npos &&
                line.compare(gap + 2, name.size() + 2, name + "  ") == 0)
                return line.substr(0, gap);
        }
        // This records the failure without ending the test, so a value still has to be returned.
        ADD_FAILURE() << name << " not listed:\n" << devices.out << devices.err;
        return "0";
    }
    ProgramResult downloadTo(const std::string& name) {
        return tesseler({"download", "--device", numberOf(name)});
    }
    // The package without its first 16 bytes, which are not part of the image a keyboard stores.
    // The file must exist and hold at least those 16 bytes.
    Bytes imageOnDisk() const {
        const Bytes bytes = fileBytes(userFolder / "modified.bin");
        return {bytes.begin() + 16, bytes.end()};
    }

    TempFolder dir;
    // Has to stay below dir: members are initialised in declaration order, and this one reads
    // dir's path.
    const std::filesystem::path userFolder = dir.path() / "user";
};

// A failed and then a complete download to each of two keyboards, in opposite orders: the
// keyboards cannot be asked what they hold, so `history`, `devices` and `diff --last` tell it
// from what was sent.
TEST_F(History, HistoryDevicesAndDiffTellWhatEachKeyboardHolds) {
    const std::string alpha = "History Alpha";
    const std::string beta = "History Beta";
    auto alphaSim = std::make_unique<SimulatedKeyboardProcess>(
        std::vector<std::string>{"--reject-frame", "3"}, alpha);
    auto betaSim = std::make_unique<SimulatedKeyboardProcess>(std::vector<std::string>{}, beta);

    const auto alphaFails = downloadTo(alpha);
    EXPECT_EQ(alphaFails.status, 1) << alphaFails.err;
    const auto betaTakesFactory = downloadTo(beta);
    ASSERT_EQ(betaTakesFactory.status, 0) << betaTakesFactory.err;

    // Powered off and on; Beta now refuses frame 3, and the arrangement changed meanwhile.
    ASSERT_EQ(tesseler({"assign", "7:0", "7:5"}).status, 0);
    ASSERT_EQ(alphaSim->stop(), 0);
    // Assignment alone would start the new simulator before the old object is destroyed, and both
    // carry the same name.
    alphaSim.reset();
    alphaSim = std::make_unique<SimulatedKeyboardProcess>(std::vector<std::string>{}, alpha);
    ASSERT_EQ(betaSim->stop(), 0);
    betaSim.reset();
    betaSim = std::make_unique<SimulatedKeyboardProcess>(
        std::vector<std::string>{"--reject-frame", "3"}, beta);

    const auto alphaTakesUser = downloadTo(alpha);
    ASSERT_EQ(alphaTakesUser.status, 0) << alphaTakesUser.err;
    const auto betaFails = downloadTo(beta);
    EXPECT_EQ(betaFails.status, 1) << betaFails.err;
    // The simulator is stopped before its image is read. Beta keeps running, which the device
    // listing below relies on.
    ASSERT_EQ(alphaSim->stop(), 0);
    EXPECT_TRUE(alphaSim->image() == imageOnDisk()) << "Alpha holds the user's arrangement";

    const auto history = tesseler({"history"});
    ASSERT_EQ(history.status, 0) << history.err;
    std::istringstream lines(history.out);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    // One heading and two downloads for each keyboard. The downloads are expected newest first,
    // and Beta, the last one sent to, comes before Alpha.
    ASSERT_EQ(said.size(), 6u) << history.out;
    EXPECT_EQ(said[0], beta + ": half-written: power off and on and download again");
    EXPECT_THAT(said[1], HasSubstr("failed at frame 3 of 896 (ERR_VERIFY, status 0x24)"));
    // The count describes the arrangement that was being sent, so the assignment shows up although
    // the download broke off at frame 3.
    EXPECT_THAT(said[1], HasSubstr("1 changed"));
    // Beta's first download ran before the assignment, hence no changes.
    EXPECT_THAT(said[2], HasSubstr("  complete  model 2 (Olvane), 203 slots, 0 changed"));
    EXPECT_THAT(said[3], HasSubstr(alpha + ": holds the arrangement sent "));
    EXPECT_THAT(said[4], HasSubstr("  complete  model 2 (Olvane), 203 slots, 1 changed"));
    EXPECT_THAT(said[5], HasSubstr("failed at frame 3 of 896 (ERR_VERIFY, status 0x24)"));

    const auto devices = tesseler({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    EXPECT_THAT(devices.out, HasSubstr(beta + "  model 2 (Olvane)"));
    EXPECT_THAT(devices.out, HasSubstr("failed at frame 3 of 896 (ERR_VERIFY, status 0x24); "
                                       "half-written: power off and on and download again\n"));
    EXPECT_THAT(devices.out, Not(HasSubstr(alpha))) << "stopped";

    // Alpha is stopped by now, so its side of the comparison comes from the record of its last
    // complete download.
    const auto alphaSame = tesseler({"diff", "--user", "--last", alpha});
    EXPECT_EQ(alphaSame.status, 0) << alphaSame.out << alphaSame.err;
    EXPECT_EQ(alphaSame.out, "");
    const auto alphaChanged = tesseler({"diff", "--factory", "--last", alpha});
    EXPECT_EQ(alphaChanged.status, 1) << alphaChanged.err;
    // The slot that the assignment to 7:0 changed.
    EXPECT_THAT(alphaChanged.out, HasSubstr("007:000  "));
    const auto betaHalf = tesseler({"diff", "--user", "--last", beta});
    // Status 1 also stands for differences found, as in the factory comparison above, so the
    // message has to tell the two apart.
    EXPECT_EQ(betaHalf.status, 1);
    EXPECT_THAT(betaHalf.err, HasSubstr("\"" + beta + "\" is half-written"));
}

} // namespace
} // namespace tesseler::test
