// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sstream>

namespace tesseler {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class CliTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    const std::filesystem::path user = temp / "user folder";
    // A folder named with --user-folder must exist; the default one is made.
    const bool userFolderMade = std::filesystem::create_directory(user);
    const std::filesystem::path userFile = user / "modified.bin";
    const std::vector<std::uint8_t> package = PresetStore::factoryPackageBytes();

    // Runs `tesseler --user-folder USER args...` with stdout and stderr captured, and the
    // environment changed as test::runProgram says.
    test::ProgramResult tesseler(std::vector<std::string> args, bool withUserFolder = true,
                                 const std::vector<std::string>& environment = {}) {
        if (withUserFolder) {
            args.insert(args.begin(), {"--user-folder", user.string()});
        }
        auto run = test::runProgram(TESSELER_BINARY, args, temp.path(), 60s, environment);
        if (!run.status) {
            ADD_FAILURE() << "tesseler hangs; killed after a minute";
        }
        return run;
    }
};

TEST_F(CliTest, ListOnAnEmptyFolderCreatesTheUserPackage) {
    const test::ProgramResult run = tesseler({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::fileBytes(userFile), package);
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 203u);
    EXPECT_EQ(lines[0], "007:000 Grand Piano");
    EXPECT_EQ(lines[64], "000:000 Piano 1");
    EXPECT_EQ(lines[192], "128:000 Standard Kit");
    EXPECT_EQ(lines[201], "128:100"); // a program without a name shows its numbers alone
}

TEST_F(CliTest, AssignSaveResetLoad) {
    ASSERT_EQ(tesseler({"assign", "7:0", "7:38"}).status, 0);
    std::vector<std::uint8_t> assigned = package;
    const std::uint8_t entry[] = {0x6E, 0x08, 0x00, 0x00, 0x0C, 0x00, 0x80, 0x03, 0x00, 0x00};
    std::copy(std::begin(entry), std::end(entry), assigned.begin() + 197222);
    EXPECT_EQ(test::fileBytes(userFile), assigned);

    const test::ProgramResult listed = tesseler({"list"});
    const test::ProgramResult factory = tesseler({"list", "--factory"});
    EXPECT_EQ(linesOf(listed.out)[0], "007:000 " + linesOf(factory.out)[38].substr(8));
    EXPECT_EQ(linesOf(factory.out)[0], "007:000 Grand Piano");

    const std::filesystem::path file = temp / "mine.tessel";
    ASSERT_EQ(tesseler({"save", file.string()}).status, 0);
    const std::string text = test::fileText(file);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 203u);
    EXPECT_EQ(lines[0], "7,0,7,38\r");
    EXPECT_EQ(lines[64], "0,0,0,0\r");

    ASSERT_EQ(tesseler({"reset"}).status, 0);
    EXPECT_EQ(test::fileBytes(userFile), package);

    const test::ProgramResult loaded = tesseler({"load", file.string()});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(test::fileBytes(userFile), assigned);
}

TEST_F(CliTest, AssignFromTheUsersArrangement) {
    ASSERT_EQ(tesseler({"assign", "7:0", "7:38"}).status, 0);
    ASSERT_EQ(tesseler({"assign", "0:0", "7:0", "--from-modified"}).status, 0);
    PresetStore store(user);
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 0, 0), (PresetEntry{2158, 12, 0, 0}));
    ASSERT_EQ(tesseler({"assign", "0:1", "7:0"}).status, 0);
    store.reloadModified();
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 0, 1).offset, 0x61D74);
}

// What the user typed wrong is a usage error (exit status 2, the hint below the message); what
// went wrong while the command ran is a failure (1). Either names what was wrong and changes
// nothing.
TEST_F(CliTest, ErrorsGoToStderrWithTheirExitStatus) {
    ASSERT_EQ(tesseler({"list"}).status, 0);
    std::filesystem::create_directory(temp / "blocked.tessel"); // a folder is no file to save to
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"assign", "7-0", "7:38"}, 2, "BANK:PROGRAM: not a slot: \"7-0\""},
        {{"assign", "7:0", "7:x"}, 2, "not a slot"},
        {{"assign", "7:0", "99999999999:1"}, 2, "not a slot"},
        {{"assign", "1:0", "7:38"}, 1, "no slot 1:0"},
        {{"assign", "7:0", "7:64"}, 1, "no program answers at 7:64"},
        {{"assign", "7:0"}, 2, "FROM_BANK:FROM_PROGRAM is required"},
        {{"load", (temp / "missing.tessel").string()}, 1, "missing.tessel"},
        {{"save", (temp / "no" / "folder.tessel").string()}, 1, "folder.tessel"},
        {{"save", (temp / "blocked.tessel").string()}, 1, "blocked.tessel"},
        {{"save"}, 2, "FILE is required"},
        {{"save", "a.tessel", "b.tessel"}, 2, "unexpected argument 'b.tessel'"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"--frobnicate", "list"}, 2, "unknown option '--frobnicate'"},
        {{"list", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{}, 2, "a command is missing (one of list, assign,"},
        {{"list", "--format", "xml"}, 2, "--format: expected text, csv or json, not 'xml'"},
        {{"--midi-api", "oss", "list"}, 2, "--midi-api: expected alsa or jack, not 'oss'"},
        {{"list", "--midi-api"}, 2, "--midi-api: a value is missing"},
        {{"download", "--device", "x"}, 2, "--device: expected a number from 1 up, not 'x'"},
        {{"download", "--device", "-1"}, 2, "--device: expected a number from 1 up, not '-1'"},
        {{"download", "--device", "0"}, 2, "--device: expected a number from 1 up, not '0'"},
        // A file that is not there is found missing while running, as load's is.
        {{"chart", (temp / "c.pdf").string(), "--arrangement", (temp / "missing.tessel").string()},
         1,
         "missing.tessel"},
        {{"chart", (temp / "c.pdf").string(), "--factory", "--arrangement", "a.tessel"},
         2,
         "excludes"},
        {{"info", "--output", "0"}, 2, "--input is required"},
        {{"info", "--input", "in", "--output", "0"}, 2, "--input: expected a port index"},
        {{"info", "--input", "0", "--output", "0", "--wait", "-1"}, 2, "--wait: expected"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += arg + ' ';
        SCOPED_TRACE(shown);
        const test::ProgramResult run = tesseler(c.args);
        EXPECT_EQ(run.status, c.exitCode) << run.err;
        EXPECT_TRUE(run.err.starts_with("tesseler: ")) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        const bool hinted =
            run.err.find("\nTry 'tesseler --help' for more information.\n") != std::string::npos;
        EXPECT_EQ(hinted, c.exitCode == 2) << run.err;
        EXPECT_EQ(linesOf(run.err).size(), c.exitCode == 2 ? 2u : 1u) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(test::fileBytes(userFile), package);
    }
}

// An environment variable that names no MIDI system is the user's mistake too, but only for the
// commands that talk MIDI.
TEST_F(CliTest, AnUnknownMidiSystemInTheEnvironmentIsAUsageError) {
    const test::ProgramResult devices = tesseler({"devices"}, true, {"TESSELER_MIDI_API=oss"});
    EXPECT_EQ(devices.status, 2);
    EXPECT_NE(devices.err.find("TESSELER_MIDI_API is \"oss\"; use alsa or jack"), std::string::npos)
        << devices.err;
    // The option wins over the variable.
    const test::ProgramResult chosen = tesseler(
        {"--midi-api", "jack", "devices"}, true,
        {"TESSELER_MIDI_API=oss", "JACK_DEFAULT_SERVER=none-here", "JACK_NO_START_SERVER=1"});
    EXPECT_EQ(chosen.err.find("TESSELER_MIDI_API"), std::string::npos) << chosen.err;
    const test::ProgramResult list = tesseler({"list"}, true, {"TESSELER_MIDI_API=oss"});
    EXPECT_EQ(list.status, 0) << list.err;
}

// No MIDI system to talk to is one line and a failure, not an empty list: the user must not be
// told that no keyboard is there when the MIDI system is what is missing. The JACK library's own
// complaints stay quiet unless asked for.
TEST_F(CliTest, NoMidiSystemIsOneLineAndExitStatusOne) {
    const std::vector<std::string> noServer = {"TESSELER_MIDI_API=jack",
                                               "JACK_DEFAULT_SERVER=tesseler-no-server-here",
                                               "JACK_NO_START_SERVER=1"};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"devices"},
                                                 {"ports"},
                                                 {"download"},
                                                 {"info", "--input", "0", "--output", "0"}}) {
        SCOPED_TRACE(args.front());
        const test::ProgramResult run = tesseler(args, true, noServer);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tesseler: cannot reach the JACK server \"tesseler-no-server-here\" (is "
                           "it running?); --midi-api alsa chooses ALSA\n");
        EXPECT_EQ(run.out, "");
    }
    const test::ProgramResult verbose = tesseler({"--verbose", "devices"}, true, noServer);
    EXPECT_EQ(verbose.status, 1);
    EXPECT_NE(verbose.err.find("tesseler: MIDI system: JACK (chosen by TESSELER_MIDI_API)\n"),
              std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("\nJACK: "), std::string::npos) << "the library's own words";
}

TEST_F(CliTest, AnOlderUserPackageIsSetAsideBeforeTheCommandWrites) {
    // A user package whose directory header differs from the factory's (an older package) is
    // not this program's firmware: it is moved aside at start, its slots carried over, and the
    // command writes into the fresh copy.
    std::filesystem::create_directories(user);
    std::vector<std::uint8_t> older = package;
    older[196624 + 12] ^= 1;
    test::writeBytes(userFile, older);
    test::writeText(temp / "a.tessel", "7,0,7,38\r\n");

    const test::ProgramResult run = tesseler({"load", (temp / "a.tessel").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("program-data-changed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("203 of 203 slots were carried over"), std::string::npos) << run.err;
    const PresetStore store(user);
    EXPECT_FALSE(store.replacedUserPackage());
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 0).offset, 2158);
}

TEST_F(CliTest, BadUserPackageIsReplacedAndTheUserTold) {
    std::filesystem::create_directories(user);
    test::writeBytes(userFile, {package.begin(), package.begin() + 197000});
    const test::ProgramResult run = tesseler({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("moved to"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("truncated-directory"), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.out).size(), 203u);
    EXPECT_EQ(test::fileBytes(userFile), package);
}

TEST_F(CliTest, DefaultUserFolderFollowsXdgDataHome) {
    const test::ProgramResult run =
        tesseler({"list"}, false, {"XDG_DATA_HOME=" + temp.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::fileBytes(temp / "Preset Tesseler" / "modified.bin"), package);
}

// A folder named on the command line is taken as it is: a mistyped one is refused, and nothing
// is made. Only the default folder is made when missing, also when it is named.
TEST_F(CliTest, ANamedUserFolderMustExistOnlyTheDefaultIsMade) {
    const auto missing = temp / "no" / "such";
    const test::ProgramResult run = tesseler({"--user-folder", missing.string(), "list"}, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tesseler: --user-folder " + missing.string() + ": no such folder\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(temp / "no"));

    test::writeText(temp / "a file", "");
    const test::ProgramResult file =
        tesseler({"--user-folder", (temp / "a file").string(), "reset"}, false);
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err,
              "tesseler: --user-folder " + (temp / "a file").string() + ": not a folder\n");

    const auto xdg = temp / "data";
    const test::ProgramResult named =
        tesseler({"--user-folder", (xdg / "Preset Tesseler").string(), "list"}, false,
                 {"XDG_DATA_HOME=" + xdg.string()});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(test::fileBytes(xdg / "Preset Tesseler" / "modified.bin"), package);
}

// "-" is standard output for save and standard input for load, not a file of that name.
TEST_F(CliTest, SaveAndLoadThroughStandardStreams) {
    ASSERT_EQ(tesseler({"assign", "7:0", "7:38"}).status, 0);
    const auto file = temp / "a.tessel";
    ASSERT_EQ(tesseler({"save", file.string()}).status, 0);
    const test::ProgramResult saved = tesseler({"save", "-"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, test::fileText(file));
    EXPECT_FALSE(std::filesystem::exists("-"));

    ASSERT_EQ(tesseler({"reset"}).status, 0);
    // The shell gives the command its standard input.
    const auto loadFrom = [&](const std::filesystem::path& input) {
        const std::vector<std::string> args{"-c", "exec \"$0\" --user-folder \"$1\" load - <\"$2\"",
                                            TESSELER_BINARY, user.string(), input.string()};
        return test::runProgram("/bin/sh", args, temp.path(), 60s);
    };
    const test::ProgramResult loaded = loadFrom(file);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(tesseler({"save", "-"}).out, test::fileText(file));

    test::writeText(temp / "empty", "");
    const test::ProgramResult empty = loadFrom(temp / "empty");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "tesseler: no line of standard input names a slot; nothing was changed\n");
}

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* command : {"list", "assign", "reset", "save", "load"}) {
        SCOPED_TRACE(command);
        const test::ProgramResult run = tesseler({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(userFile)) << "--help must not touch the files";
    }
}

} // namespace
} // namespace tesseler
