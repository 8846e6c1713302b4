// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AppCommandLine.h"

#include "ProjectVersion.h"

#include <array>
#include <string_view>

namespace tesseler {

namespace {

// The options QGuiApplication, QApplication and the X11 platform read; Qt takes them out of
// argv itself. Those that take a value, then those that do not.
constexpr std::array qtValueOptions = {"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "geometry",
                                       "qwindowicon",
                                       "icon",
                                       "qwindowtitle",
                                       "title",
                                       "session",
                                       "style",
                                       "stylesheet",
                                       "display",
                                       "name",
                                       "visual"};
// A name listed here makes parse() step over that one argument only, so in "-reverse song.tessel"
// the second word is still read as the arrangement file.
constexpr std::array qtFlagOptions = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Compares the text exactly, case included. N is a template parameter because the two tables
// differ in length.
template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<const char*, N>& names) {
    for (const char* known : names)
        if (name == known)
            return true;
    return false;
}

} // namespace

// Goes through argv once, left to right, and leaves it unchanged, so that QApplication still finds
// its own options there. The first error, --help or --version ends the pass, and what follows is
// not looked at. A repeated --user-folder or --midi-api replaces the earlier one, while a second
// file is an error.
AppCommandLine AppCommandLine::parse(int argc, const char* const* argv) {
    AppCommandLine line;
    const auto fail = [&line](std::string message) {
        line.action = Action::usageError;
        line.error = std::move(message);
        return line;
    };
    bool optionsEnd = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument{argv[k]};
        // A lone "-" and an empty argument count as file names, as does whatever follows "--",
        // even "-x.tessel" or a second "--".
        if (optionsEnd || argument.size() < 2 || argument.front() != '-') {
            if (line.arrangementFile)
                return fail("one arrangement file at most (got '" + *line.arrangementFile +
                            "' and '" + std::string{argument} + "')");
            line.arrangementFile = std::string{argument};
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // --name=value, --name value; Qt's options also with one dash.
        const bool doubleDash = argument.starts_with("--");
        std::string_view name = argument.substr(doubleDash ? 2 : 1);
        std::optional<std::string_view> attached;
        // Splits at the first equals sign only: "--user-folder=/a=b" gives the name user-folder
        // and the value "/a=b". The value is taken before name is shortened, which would cut it
        // off.
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            attached = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Moves k past the next argument when no value is attached, so call it once per option.
        // "--name=" gives an empty string; nullopt means that argv has ended. The next argument is
        // taken even when it starts with a dash.
        const auto value = [&]() -> std::optional<std::string> {
            if (attached)
                return std::string{*attached};
            if (k + 1 >= argc)
                return std::nullopt;
            return std::string{argv[++k]};
        };
        const std::string shown = std::string{doubleDash ? "--" : "-"} + std::string{name};
        // The options without a value must match whole: "--help=x" and "-help" with one dash both
        // end up as unknown options.
        if (argument == "-h" || (doubleDash && name == "help" && !attached)) {
            line.action = Action::help;
            return line;
        }
        if (doubleDash && name == "version" && !attached) {
            line.action = Action::version;
            return line;
        }
        if (doubleDash && name == "verbose" && !attached) {
            line.verbose = true;
            continue;
        }
        if (doubleDash && name == "user-folder") {
            const auto folder = value();
            // Refuses "--user-folder=" too, where a value is attached but empty.
            if (!folder || folder->empty())
                return fail("--user-folder: a folder is missing");
            line.userFolder = std::filesystem::path{*folder};
            continue;
        }
        if (doubleDash && name == "midi-api") {
            const auto api = value();
            if (!api)
                return fail("--midi-api: a value is missing");
            line.midiApi = MidiSystem::apiNamed(*api);
            if (!line.midiApi)
                return fail("--midi-api: expected alsa or jack, not '" + *api + "'");
            continue;
        }
        if (isOneOf(name, qtValueOptions)) {
            // Steps over the value so that it is not taken for the arrangement file: in "-platform
            // offscreen a.tessel", k moves to offscreen and the loop goes on with a.tessel. An
            // attached value leaves k alone.
            if (!attached && ++k >= argc)
                return fail(shown + ": a value is missing");
            continue;
        }
        // qmljsdebugger passes with or without a value, so it is tested apart from the flags,
        // which are refused with one: "-reverse=1" is unknown.
        if ((isOneOf(name, qtFlagOptions) && !attached) || name == "qmljsdebugger")
            continue;
        return fail("unknown option '" + std::string{argument} + "'");
    }
    return line;
}

// Starts from a std::string because two literals cannot be joined with +. The environment lines
// share a column when apiVariable has 17 characters: 17 and 5 spaces equal the 19 and 3 of
// JACK_DEFAULT_SERVER.
std::string AppCommandLine::helpText() {
    return std::string{
               "Usage: preset-tesseler [OPTION]... [FILE.tessel]\n"
               "Arrange the sound programs of a Tavrin or Olvane keyboard and send them to it.\n"
               "\n"
               "  FILE.tessel           an arrangement file to load when the window opens, as\n"
               "                        Load would\n"
               "  --user-folder DIR     folder that holds the user package file (default:\n"
               "                        \"Preset Tesseler\" in $XDG_DATA_HOME, ~/.local/share)\n"
               "  --midi-api alsa|jack  MIDI system to use, over "} +
           MidiSystem::apiVariable +
           " and the default\n"
           "  --verbose             tell on stderr which MIDI system was chosen and why, the\n"
           "                        ports found and every MIDI message sent and received; let\n"
           "                        the MIDI libraries' own messages through\n"
           "  -h, --help            print this help and exit\n"
           "  --version             print the version and the MIDI systems built in, and exit\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are passed on to Qt.\n"
           "\n"
           "Environment:\n"
           "  " +
           MidiSystem::apiVariable +
           "     alsa or jack: the MIDI system, unless --midi-api chooses; by\n"
           "                        default ALSA where the kernel has a sequencer, else JACK\n"
           "  JACK_DEFAULT_SERVER   the JACK server to use (default: \"default\")\n"
           "\n"
           "Exit status: 0 once the window is closed, 1 when it cannot start, 2 when the\n"
           "command line is wrong.\n"
           "A bug report is best sent with what `preset-tesseler --verbose` writes on stderr.\n";
}

std::string AppCommandLine::versionText() {
    return "preset-tesseler " + std::string{projectVersion} +
           " (MIDI: " + MidiSystem::compiledApis() + ")\n";
}

} // namespace tesseler
