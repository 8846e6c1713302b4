// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>
#include <filesystem>

namespace tesseler {

class PresetStore;

// list, assign, reset, save, load: commands that work on the user package file.
void registerArrangementCommands(CLI::App& app, CliContext& context);

// The store on the chosen user folder, for reading: the folder's lock is held only while the file
// is read. Throws std::runtime_error with the words for the user when there is no usable file.
PresetStore openStore(const CliContext& context);

// --user-folder, else the default user folder.
std::filesystem::path userFolderOf(const CliContext& context);

} // namespace tesseler
