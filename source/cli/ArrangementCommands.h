#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace tesseler {

// list, assign, reset, save, load: commands that work on the user package file.
void registerArrangementCommands(CLI::App& app, CliContext& context);

} // namespace tesseler
