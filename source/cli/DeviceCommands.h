#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace tesseler {

// devices, ports, download, info: commands that talk to keyboards over MIDI.
void registerDeviceCommands(CLI::App& app, CliContext& context);

} // namespace tesseler
