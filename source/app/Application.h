// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "AppCommandLine.h"
#include "app/AppTranslator.h"
#include "midi/MidiSystem.h"

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>

namespace tesseler {

// Starts the program: owns the QApplication, shows the main window and runs the event loop until
// it closes.
// The command line was read before (AppCommandLine); QApplication takes Qt's own options from it.
// GUI thread only.
class Application {
public:
    Application(int& argc, char** argv, const AppCommandLine& commandLine,
                MidiSystem::Choice midiChoice, std::shared_ptr<MidiTrace> trace);

    // Runs the main window; the process's exit status.
    int run();

private:
    QApplication application_;
    // In the user's language from here on; the command-line help stays English.
    AppTranslator translator_;
    // The program's connection to its MIDI system, shared by the window's ports for its whole run.
    MidiSystem midi_;
    std::optional<std::filesystem::path> userFolder_;
    // The arrangement file named on the command line; empty: none.
    QString arrangementFile_;
};

} // namespace tesseler
