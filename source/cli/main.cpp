#include "ArrangementCommands.h"
#include "ChartCommand.h"
#include "CliContext.h"
#include "CommandInterrupted.h"
#include "DeviceCommands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    tesseler::CliContext context;
    CLI::App app{"Arrange the sound programs of a Tavrin or Olvane keyboard and send them to it",
                 "tesseler"};
    app.require_subcommand(1);
    app.add_option("--user-folder", context.userFolder,
                   "Folder that holds the user package file (default: the user data folder)");

    tesseler::registerArrangementCommands(app, context);
    tesseler::registerDeviceCommands(app, context);
#if TESSELER_WITH_CHART
    tesseler::registerChartCommand(app, context);
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const tesseler::CommandInterrupted& e) {
        std::cerr << "tesseler: " << e.what() << '\n';
        return e.exitStatus();
    } catch (const std::exception& e) {
        std::cerr << "tesseler: " << e.what() << '\n';
        return 1;
    }
    // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
    std::cout.flush();
    errno = 0;
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::cerr << "tesseler: cannot write the output"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                  << '\n';
        return 1;
    }
    return 0;
}
