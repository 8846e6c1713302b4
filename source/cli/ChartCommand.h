// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace tesseler {

// chart: the bank chart of an arrangement as a PDF, the same as the window's.
void registerChartCommand(CLI::App& app, CliContext& context);

} // namespace tesseler
