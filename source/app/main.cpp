#include "AppCommandLine.h"
#include "CPresetTesselerApp.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrace.h"

#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <string>

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr,
                 "preset-tesseler: %s\nTry 'preset-tesseler --help' for more information.\n",
                 message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using tesseler::AppCommandLine;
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
    // Before any thread: the MIDI libraries' hooks are the whole process's.
    tesseler::MidiSystem::routeLibraryMessages(commandLine.verbose);
    // Outlives the application, whose MIDI system writes to it to the end.
    const auto trace =
        commandLine.verbose ? tesseler::MidiTrace::toStderr("preset-tesseler: ") : nullptr;
    // The X11 window's WM_CLASS instance, which the launcher's StartupWMClass names, whatever
    // name the program was started by; a RESOURCE_NAME of the user's own still wins.
    if (!qEnvironmentVariableIsSet("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", "preset-tesseler");
    tesseler::CPresetTesselerApp app(argc, argv, commandLine, midiChoice, trace);
    return app.run();
}
