// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AppCommandLine.h"
#include "Application.h"
#include "SessionSignals.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrace.h"

#include <QtGlobal>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr,
                 "preset-tesseler: %s\nTry 'preset-tesseler --help' for more information.\n",
                 message.c_str());
    return 2;
}

// Whether Qt has somewhere to show the window: a platform named (QT_QPA_PLATFORM, -platform), an
// X display or a Wayland one. Without, Qt aborts with a core dump.
bool hasDisplay(int argc, char** argv) {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using tesseler::AppCommandLine;
    // A closed stdout or stderr makes a write fail, never ends the window.
    std::signal(SIGPIPE, SIG_IGN);
    // The session's end reaches the window as a Qt signal (SessionSignals): blocked before any
    // thread starts, so that every thread leaves it to the GUI thread.
    tesseler::SessionSignals::blockInProcess();
    // Before Qt: help, the version and a wrong command line need no display.
    const AppCommandLine commandLine = AppCommandLine::parse(argc, argv);
    switch (commandLine.action) {
    case AppCommandLine::Action::help:
        std::fputs(AppCommandLine::helpText().c_str(), stdout);
        return 0;
    case AppCommandLine::Action::version:
        std::fputs(AppCommandLine::versionText().c_str(), stdout);
        return 0;
    case AppCommandLine::Action::usageError:
        return usageError(commandLine.error);
    case AppCommandLine::Action::run:
        break;
    }
    tesseler::MidiSystem::Choice midiChoice;
    try {
        midiChoice = tesseler::MidiSystem::choose(commandLine.midiApi);
    } catch (const tesseler::MidiSystem::UnknownApi& e) {
        return usageError(e.what());
    }
    if (!hasDisplay(argc, argv)) {
        std::fputs("preset-tesseler: no display to show the window on (DISPLAY and "
                   "WAYLAND_DISPLAY are not set)\n",
                   stderr);
        return 1;
    }
    // Before any thread: the MIDI libraries' hooks are the whole process's.
    tesseler::MidiSystem::routeLibraryMessages(commandLine.verbose);
    // Outlives the application, whose MIDI system writes to it to the end.
    const auto trace =
        commandLine.verbose ? tesseler::MidiTrace::toStderr("preset-tesseler: ") : nullptr;
    // The X11 window's WM_CLASS instance, which the launcher's StartupWMClass names, whatever
    // name the program was started by; a RESOURCE_NAME of the user's own still wins.
    if (!qEnvironmentVariableIsSet("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", "preset-tesseler");
    tesseler::Application app(argc, argv, commandLine, midiChoice, trace);
    return app.run();
}
