// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArgumentChecks.h"
#include "ArrangementCommands.h"
#include "ChartCommand.h"
#include "CliContext.h"
#include "CommandInterrupted.h"
#include "DeviceCommands.h"
#include "HistoryCommands.h"
#include "ProjectVersion.h"
#include "SignalWaiter.h"
#include "UsageError.h"
#include "UsageMessage.h"
#include "help/HelpFormatter.h"
#include "midi/MidiSystem.h"
#include "presets/PresetStore.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int usageStatus = 2;

int usageError(const std::string& message) {
    std::cerr << "tesseler: " << message << "\nTry 'tesseler --help' for more information.\n";
    return usageStatus;
}

// Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
int outputStatus() {
    // A stream that failed already keeps the errno of its failure.
    if (std::cout) {
        errno = 0;
        std::cout.flush();
    }
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::cerr << "tesseler: cannot write the output"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                  << '\n';
        return 1;
    }
    return 0;
}

// A folder named on the command line must be there: a mistyped one would otherwise be made and
// filled with a fresh factory arrangement without a word. Only the default folder is made.
void checkUserFolder(const std::optional<std::filesystem::path>& folder) {
    if (!folder)
        return;
    std::error_code error;
    const auto status = std::filesystem::status(*folder, error);
    if (std::filesystem::is_directory(status))
        return;
    const auto defaultFolder = tesseler::PresetStore::defaultUserFolder();
    if (!std::filesystem::exists(status) &&
        std::filesystem::weakly_canonical(*folder, error) ==
            std::filesystem::weakly_canonical(defaultFolder, error))
        return;
    throw std::runtime_error(
        "--user-folder " + folder->string() +
        (std::filesystem::exists(status) ? ": not a folder" : ": no such folder"));
}

} // namespace

int main(int argc, char** argv) {
    tesseler::CliContext context;
    CLI::App app{"Arrange the sound programs of a Tavrin or Olvane keyboard and send them to it",
                 "tesseler"};
    // Before the commands: each inherits the layout of its help.
    app.formatter(std::make_shared<tesseler::HelpFormatter>());
    app.require_subcommand(1);
    // The global options may also follow the command: `tesseler devices --verbose`.
    app.fallthrough();
    app.set_version_flag("--version",
                         "tesseler " + std::string{tesseler::projectVersion} +
                             " (MIDI: " + tesseler::MidiSystem::compiledApis() + ")",
                         "Print the version and the MIDI systems built in, and exit");
    app.add_option("--user-folder", context.userFolder,
                   "Folder that holds the user package file, which must exist (default: the "
                   "user data folder, made when missing)")
        ->type_name("DIR");
    app.add_option("--midi-api", context.midiApi,
                   "MIDI system to use, over " + std::string{tesseler::MidiSystem::apiVariable} +
                       " and the default")
        ->check(tesseler::ArgumentChecks::oneOf({"alsa", "jack"}))
        ->type_name("alsa|jack");
    app.add_flag("--verbose", context.verbose,
                 "Tell on stderr which MIDI system was chosen and why, the ports found, and "
                 "every MIDI message sent and received; let the MIDI libraries' own messages "
                 "through");
    // Before the commands' callbacks run: the JACK library complains from its first call on.
    app.parse_complete_callback([&context] {
        checkUserFolder(context.userFolder);
        tesseler::MidiSystem::routeLibraryMessages(context.verbose);
        // The trace's writer thread must never take a signal that a command waits for.
        if (context.verbose)
            tesseler::SignalWaiter::startThreadsBlocked(
                [&context] { context.trace = tesseler::MidiTrace::toStderr("tesseler: "); });
    });

    tesseler::registerArrangementCommands(app, context);
    tesseler::registerDeviceCommands(app, context);
    tesseler::registerHistoryCommands(app, context);
#if TESSELER_WITH_CHART
    tesseler::registerChartCommand(app, context);
#endif
    // After the commands, which would otherwise inherit it: what holds for all of them.
    app.footer(tesseler::midiSystemHelp() +
               "\n"
               "Exit status: 0 done; 1 failed while running (a file, folder, slot, port or "
               "keyboard that is not there included); 2 the command line is wrong, and nothing "
               "was run; 130 a download stopped by Ctrl-C.\n"
               "'tesseler COMMAND --help' tells more of a command.\n"
               "A bug report is best sent with the output of the same command run with "
               "--verbose.");

    // Whatever the trace still holds comes before the command's last words.
    const auto flushTrace = [&context] {
        if (context.trace)
            context.trace->flush();
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            errno = 0;
            app.exit(e); // --help, --version
            return outputStatus();
        }
        return usageError(tesseler::UsageMessage::of(e, app));
    } catch (const tesseler::UsageError& e) {
        flushTrace();
        return usageError(e.what());
    } catch (const tesseler::CommandInterrupted& e) {
        flushTrace();
        std::cerr << "tesseler: " << e.what() << '\n';
        return e.exitStatus();
    } catch (const std::exception& e) {
        flushTrace();
        std::cerr << "tesseler: " << e.what() << '\n';
        return context.failureStatus;
    }
    flushTrace();
    if (!context.outputLossTold && outputStatus() != 0)
        return context.failureStatus;
    return context.successStatus;
}
