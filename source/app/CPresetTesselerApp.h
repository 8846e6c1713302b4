#pragma once

#include "app/AppTranslator.h"
#include "midi/MidiSystem.h"

#include <QApplication>
#include <filesystem>
#include <optional>

namespace tesseler {

// Starts the program: owns the QApplication, runs the main window modally from start to exit.
// GUI thread only.
class CPresetTesselerApp {
public:
    CPresetTesselerApp(int& argc, char** argv);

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
    bool helpRequested_ = false;
    QString commandLineError_;
};

} // namespace tesseler
