#pragma once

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
    std::optional<std::filesystem::path> userFolder_;
    bool helpRequested_ = false;
    QString commandLineError_;
};

} // namespace tesseler
