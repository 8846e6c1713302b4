// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>
#include <string>

namespace tesseler {

struct KeyboardRecord;

// history, diff: what each keyboard was sent, and arrangements compared.
void registerHistoryCommands(CLI::App& app, CliContext& context);

// "last download: 2026-12-18 05:51:02, complete", with "; half-written: power off and on and
// download again" after one that did not complete; "no download recorded" for null.
std::string lastDownloadText(const KeyboardRecord* keyboard);

} // namespace tesseler
