#pragma once

#include "AppCommandLine.h"
#include "midi/MidiSystem.h"

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>

namespace tesseler {

// Starts the program: owns the QApplication, runs the main window modally from start to exit.
// The command line was read before (AppCommandLine); QApplication takes Qt's own options from it.
// GUI thread only.
class CPresetTesselerApp {
public:
    CPresetTesselerApp(int& argc, char** argv, const AppCommandLine& commandLine,
                       MidiSystem::Choice midiChoice, std::shared_ptr<MidiTrace> trace);

    // Runs the main window; the process's exit status.
    int run();

private:
    QApplication application_;
    // The program's connection to its MIDI system, shared by the window's ports for its whole run.
    MidiSystem midi_;
    std::optional<std::filesystem::path> userFolder_;
    // The arrangement file named on the command line; empty: none.
    QString arrangementFile_;
};

} // namespace tesseler
