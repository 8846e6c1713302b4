#include "ArrangementCommands.h"
#include "CliContext.h"
#include "CommandInterrupted.h"
#include "DeviceCommands.h"

#include <CLI/CLI.hpp>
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
    return 0;
}
