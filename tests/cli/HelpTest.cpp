// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tesseler {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class HelpTest : public ::testing::Test {
protected:
    test::TempFolder temp;

    test::ProgramResult help(const std::string& program, std::vector<std::string> args) {
        args.push_back("--help");
        return test::runProgram(program, args, temp.path(), 60s);
    }

    // The commands `tesseler --help` lists.
    std::vector<std::string> commands() {
        const auto top = help(TESSELER_BINARY, {});
        std::vector<std::string> names;
        bool inList = false;
        for (const std::string& line : linesOf(top.out)) {
            if (line == "Subcommands:") {
                inList = true;
            } else if (inList && line.starts_with("  ") && line[2] != ' ') {
                names.push_back(line.substr(2, line.find(' ', 2) - 2));
            } else if (inList && line.empty()) {
                break;
            }
        }
        return names;
    }
};

// Every help a user can ask for: the options with the values named in our words, nothing of the
// parser's own vocabulary (TEXT, INT, REQUIRED, "Excludes:", "=2" defaults, validator ranges),
// and no line wider than a terminal's 80 columns.
TEST_F(HelpTest, EveryHelpNamesValuesInOurWordsAndFitsEightyColumns) {
    const std::vector<std::string> names = commands();
    ASSERT_GE(names.size(), 9u) << "tesseler --help lists its commands under Subcommands:";
    struct Help {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Help> helps{{TESSELER_BINARY, {}}, {TESSELER_KEYBOARD_SIM_BINARY, {}}};
    for (const std::string& name : names)
        helps.push_back({TESSELER_BINARY, {name}});
    const std::regex parserWords(
        R"(\b(TEXT|INT|UINT|FLOAT|REQUIRED|POSITIVE|Excludes|Needs)\b|FILE:FILE|:\{|=[0-9])");
    for (const Help& h : helps) {
        SCOPED_TRACE(h.program + (h.args.empty() ? "" : " " + h.args.front()) + " --help");
        const auto run = help(h.program, h.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(has(run.out, "Usage: ")) << run.out;
        for (const std::string& line : linesOf(run.out)) {
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_FALSE(std::regex_search(line, parserWords)) << line;
            EXPECT_FALSE(line.ends_with(" ")) << "trailing blank: '" << line << "'";
        }
    }
}

// Each command's help says what concerns that command: how the MIDI system is chosen only for
// the commands that use MIDI, how devices are named only for those that list them; the whole
// command's help says it all, with the exit statuses.
TEST_F(HelpTest, EachCommandsHelpCarriesOnlyItsOwnNotes) {
    struct Case {
        std::vector<std::string> args;
        bool midiSystem;
        bool deviceNames;
        bool exitStatus;
    };
    const Case cases[] = {
        {{}, true, false, true},           {{"list"}, false, false, false},
        {{"assign"}, false, false, false}, {{"reset"}, false, false, false},
        {{"save"}, false, false, false},   {{"load"}, false, false, false},
        {{"chart"}, false, false, false},  {{"devices"}, true, true, false},
        {{"ports"}, true, true, false},    {{"download"}, true, false, false},
        {{"info"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "tesseler" : c.args.front());
        const auto run = help(TESSELER_BINARY, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(has(run.out, "MIDI system:"), c.midiSystem) << run.out;
        EXPECT_EQ(has(run.out, "TESSELER_MIDI_API"), c.midiSystem) << run.out;
        EXPECT_EQ(has(run.out, "Device names:"), c.deviceNames) << run.out;
        EXPECT_EQ(has(run.out, "Exit status:"), c.exitStatus) << run.out;
    }
    EXPECT_TRUE(has(help(TESSELER_BINARY, {"download"}).out, "Ctrl-C"));
    EXPECT_TRUE(has(help(TESSELER_BINARY, {"save"}).out, "or - for the"));
}

// Help or a version that never reached the reader is no success: on a full disk (or a closed
// pipe) the program says so and ends with 1.
TEST_F(HelpTest, HelpAndVersionThatCannotBeWrittenFail) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {TESSELER_BINARY, {"--help"}},
        {TESSELER_BINARY, {"list", "--help"}},
        {TESSELER_BINARY, {"--version"}},
        {TESSELER_KEYBOARD_SIM_BINARY, {"--help"}},
        {TESSELER_KEYBOARD_SIM_BINARY, {"--version"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string{c.program} + " " + c.args.front());
        test::ChildProcess run(c.program, c.args, "/dev/full", temp / "err");
        EXPECT_EQ(run.wait(60s), 1);
        if (std::string{c.program} == TESSELER_BINARY) {
            EXPECT_EQ(test::fileText(temp / "err"),
                      "tesseler: cannot write the output: No space left on device\n");
        }
    }
}

} // namespace
} // namespace tesseler
