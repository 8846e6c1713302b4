// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window program's and the simulated keyboard's command lines, as a user meets them without
// a display: the version, the help, and what a wrong option does. The window's command line is
// read before Qt starts, and its own parse is tried here too.
#include "AppCommandLine.h"
#include "ChildProcess.h"
#include "FileContents.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesseler {
namespace {

using namespace std::chrono_literals;

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// The program with `arguments`, without any display, Qt platform or forced MIDI system.
Outcome run(const std::string& program, const std::vector<std::string>& arguments,
            std::vector<std::string> environment = {}) {
    const test::TempFolder folder;
    test::ChildProcess::Options options;
    options.environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSELER_MIDI_API",
                           "XDG_CONFIG_HOME=" + (folder / "config").string()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.out = test::ChildProcess::Output::toFile(folder / "out");
    options.err = test::ChildProcess::Output::toFile(folder / "err");
    test::ChildProcess child{program, arguments, options};
    Outcome result;
    result.status = child.wait(60s);
    result.out = test::fileText(folder / "out");
    result.err = test::fileText(folder / "err");
    return result;
}

TEST(ProgramCommandLines, VersionHelpAndWrongOptionsNeedNoDisplay) {
    const std::string version = TESSELER_TEST_PROJECT_VERSION;
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        std::string out; // the start of stdout
        std::string err; // a piece of stderr; empty: nothing on stderr
    };
    const Case cases[] = {
        {TESSELER_WINDOW, {"--version"}, {}, 0, "preset-tesseler " + version + " (MIDI: ", ""},
        {TESSELER_CLI, {"--version"}, {}, 0, "tesseler " + version + " (MIDI: ", ""},
        {TESSELER_KEYBOARD_SIM,
         {"--version"},
         {},
         0,
         "tesseler-keyboard-sim " + version + " (MIDI: JACK)\n",
         ""},
        {TESSELER_WINDOW,
         {"--help"},
         {},
         0,
         "Usage: preset-tesseler [OPTION]... [FILE.tessel]",
         ""},
        {TESSELER_WINDOW, {"-h"}, {}, 0, "Usage: preset-tesseler", ""},
        {TESSELER_KEYBOARD_SIM, {"--help"}, {}, 0, "A simulated Tavrin or Olvane keyboard", ""},
        {TESSELER_WINDOW,
         {"--frobnicate"},
         {},
         2,
         "",
         "preset-tesseler: unknown option '--frobnicate'\n"
         "Try 'preset-tesseler --help' for more information.\n"},
        {TESSELER_WINDOW,
         {"--midi-api", "oss"},
         {},
         2,
         "",
         "preset-tesseler: --midi-api: expected alsa or jack, not 'oss'\n"},
        {TESSELER_WINDOW, {"a.tessel", "b.tessel"}, {}, 2, "", "one arrangement file at most"},
        {TESSELER_WINDOW,
         {},
         {"TESSELER_MIDI_API=oss"},
         2,
         "",
         "preset-tesseler: TESSELER_MIDI_API is \"oss\"; use alsa or jack\n"},
        {TESSELER_KEYBOARD_SIM,
         {"--frobnicate"},
         {},
         2,
         "",
         "Try 'tesseler-keyboard-sim --help' for more information.\n"},
        {TESSELER_KEYBOARD_SIM, {"--model", "3"}, {}, 2, "", "tesseler-keyboard-sim: --model"},
        // Qt would abort (status 134) without a display.
        {TESSELER_WINDOW,
         {},
         {},
         1,
         "",
         "preset-tesseler: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
         "not set)\n"},
    };
    for (const Case& c : cases) {
        std::string shown = c.program;
        for (const auto& argument : c.arguments)
            shown += ' ' + argument;
        SCOPED_TRACE(shown);
        const Outcome result = run(c.program, c.arguments, c.environment);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
        if (c.err.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

// Both programs that talk MIDI say in their help how the MIDI system is chosen and what to send
// with a bug report.
TEST(ProgramCommandLines, HelpTellsHowTheMidiSystemIsChosen) {
    for (const char* program : {TESSELER_WINDOW, TESSELER_CLI}) {
        SCOPED_TRACE(program);
        const Outcome result = run(program, {"--help"});
        EXPECT_EQ(result.status, 0);
        for (const char* piece : {"--midi-api", "TESSELER_MIDI_API", "--verbose", "Exit status"})
            EXPECT_NE(result.out.find(piece), std::string::npos) << piece << " in\n" << result.out;
    }
}

// The window with --verbose tells which system it chose and why, and lets the JACK library's own
// words through, where a bug report can take them from.
// On ALSA: the window is ended while it runs, and a JACK client killed inside jack_client_open or
// jack_client_close leaves a lock in JACK's per-user metadata database that stops every later JACK
// client on the machine. The JACK library's words are the command's tests' business.
TEST(ProgramCommandLines, TheWindowTellsItsMidiSystemWhenVerbose) {
    const test::TempFolder folder;
    test::ChildProcess::Options options;
    options.environment = {"QT_QPA_PLATFORM=offscreen", "TESSELER_MIDI_API=alsa",
                           "XDG_CONFIG_HOME=" + (folder / "config").string()};
    options.err = test::ChildProcess::Output::toFile(folder / "err");
    test::ChildProcess window{
        TESSELER_WINDOW, {"--verbose", "--user-folder", (folder / "user").string()}, options};
    const std::string told = "preset-tesseler: MIDI system: ALSA (chosen by TESSELER_MIDI_API)\n";
    std::string err;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         err.find(told) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
        ASSERT_FALSE(window.endedWithin(50ms)) << "the window ended:\n" << err;
        err = test::fileText(folder / "err");
    }
    EXPECT_NE(err.find(told), std::string::npos) << err;
    if (!std::filesystem::exists("/dev/snd/seq")) {
        // No sequencer: the library's own complaint comes through, marked as its.
        for (const auto deadline = std::chrono::steady_clock::now() + 60s;
             err.find("\nALSA: ") == std::string::npos &&
             std::chrono::steady_clock::now() < deadline;) {
            ASSERT_FALSE(window.endedWithin(50ms)) << "the window ended:\n" << err;
            err = test::fileText(folder / "err");
        }
        EXPECT_NE(err.find("\nALSA: "), std::string::npos) << "the library's words:\n" << err;
    }
}

// A desktop session's end (SIGTERM, SIGHUP) closes the window as Quit would without writing:
// the user package file stays as it was, the unsaved changes (here, an arrangement file loaded
// at start) are kept for the next start, and the window ends with status 0.
// On ALSA, for the reasons above.
TEST(ProgramCommandLines, TheSessionsEndClosesTheWindowAndKeepsItsChanges) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const test::TempFolder folder;
        {
            PresetStore arranging(folder / "arranging");
            const PresetEntry organ = PresetStore::findBySlot(arranging.factory(), 7, 11);
            PresetStore::assignSlot(arranging.modified(), 7, 3, organ.offset, organ.size);
            arranging.saveArrangement(folder / "mine.tessel");
        }
        test::ChildProcess::Options options;
        options.environment = {"QT_QPA_PLATFORM=offscreen", "TESSELER_MIDI_API=alsa",
                               "XDG_CONFIG_HOME=" + (folder / "config").string()};
        options.err = test::ChildProcess::Output::toFile(folder / "err");
        const std::filesystem::path user = folder / "user";
        test::ChildProcess window{
            TESSELER_WINDOW,
            {"--verbose", "--user-folder", user.string(), (folder / "mine.tessel").string()},
            options};
        const std::string told = "preset-tesseler: MIDI system: ALSA";
        for (const auto deadline = std::chrono::steady_clock::now() + 60s;
             test::fileText(folder / "err").find(told) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline;) {
            ASSERT_FALSE(window.endedWithin(50ms)) << test::fileText(folder / "err");
        }
        for (const auto deadline = std::chrono::steady_clock::now() + 60s;
             !std::filesystem::exists(user / "modified.bin") &&
             std::chrono::steady_clock::now() < deadline;) {
            ASSERT_FALSE(window.endedWithin(50ms)) << test::fileText(folder / "err");
        }
        const auto factoryPackage = test::fileBytes(user / "modified.bin");
        // The file named on the command line is loaded once the window shows.
        ASSERT_FALSE(window.endedWithin(3s)) << test::fileText(folder / "err");
        window.signal(signal);
        EXPECT_EQ(window.endedWithin(30s), 0);
        EXPECT_EQ(test::fileBytes(user / "modified.bin"), factoryPackage);
        ASSERT_TRUE(std::filesystem::exists(user / "unsaved.tessel"));
        const PresetStore next(user);
        EXPECT_EQ(PresetStore::findBySlot(next.modified(), 7, 3).offset,
                  PresetStore::findBySlot(next.factory(), 7, 3).offset); // not written
    }
}

TEST(AppCommandLine, QtsOptionsAreLeftToQtAndOursAreRead) {
    struct Case {
        std::vector<const char*> arguments;
        AppCommandLine::Action action;
        std::optional<std::string> file;
        std::optional<std::filesystem::path> userFolder;
        std::optional<MidiSystem::Api> api;
        bool verbose;
    };
    using Action = AppCommandLine::Action;
    const Case cases[] = {
        {{}, Action::run, {}, {}, {}, false},
        {{"--user-folder", "/u", "a.tessel"}, Action::run, "a.tessel", "/u", {}, false},
        {{"--user-folder=/u", "--verbose"}, Action::run, {}, "/u", {}, true},
        {{"-platform", "offscreen", "a.tessel", "-reverse"},
         Action::run,
         "a.tessel",
         {},
         {},
         false},
        {{"--style=fusion", "-style", "fusion", "--midi-api", "jack"},
         Action::run,
         {},
         {},
         MidiSystem::Api::jack,
         false},
        {{"--", "--odd name.tessel"}, Action::run, "--odd name.tessel", {}, {}, false},
        {{"a.tessel", "--help"}, Action::help, {}, {}, {}, false},
        {{"--version", "--frobnicate"}, Action::version, {}, {}, {}, false},
        {{"-platform"}, Action::usageError, {}, {}, {}, false},
        {{"--verbose=yes"}, Action::usageError, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"preset-tesseler"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const char* argument : c.arguments)
            shown += std::string{argument} + ' ';
        SCOPED_TRACE(shown);
        const auto line = AppCommandLine::parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action) << line.error;
        if (c.action != Action::run)
            continue;
        EXPECT_EQ(line.arrangementFile, c.file);
        EXPECT_EQ(line.userFolder, c.userFolder);
        EXPECT_EQ(line.midiApi, c.api);
        EXPECT_EQ(line.verbose, c.verbose);
    }
}

} // namespace
} // namespace tesseler
