// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>
#include <string>

namespace tesseler {

// devices, ports, download, info: commands that talk to keyboards over MIDI.
void registerDeviceCommands(CLI::App& app, CliContext& context);

// The help's paragraph on how the MIDI system is chosen, for the commands that use it and for
// `tesseler --help`.
std::string midiSystemHelp();

// The name of the keyboard that `devices` lists as `number` (digits, as the parser checked):
// discovery on the chosen MIDI system. Throws UsageError for 0, std::runtime_error beyond those
// found.
std::string keyboardNameAt(const CliContext& context, const std::string& number);

} // namespace tesseler
