// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiSystem.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tesseler {

// The window program's command line, read before Qt starts, so that --help, --version and a
// wrong option need no display. Qt's own options (-platform NAME, -style NAME, -reverse, ...)
// are let through for QApplication to take. No Qt here: English texts on stdout and stderr.
class AppCommandLine {
public:
    enum class Action { run, help, version, usageError };

    // argv as main has it, the program's name first.
    static AppCommandLine parse(int argc, const char* const* argv);

    static std::string helpText();
    // "preset-tesseler 1.0.0.0 (MIDI: ALSA, JACK)"
    static std::string versionText();

    Action action = Action::run;
    // Action::usageError: what was wrong, in one line.
    std::string error;
    std::optional<std::filesystem::path> userFolder;
    // The arrangement file to load once the window shows.
    std::optional<std::string> arrangementFile;
    std::optional<MidiSystem::Api> midiApi;
    bool verbose = false;
};

} // namespace tesseler
