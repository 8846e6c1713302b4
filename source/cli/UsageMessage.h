// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tesseler {

// The one line a usage error prints: CLI11's error in words that name what was wrong
// ("unknown command 'frobnicate'", "download: unknown option '--frob'", "--user-folder: a value
// is missing"). main adds the program's name in front and the hint below.
struct UsageMessage {
    // `app` is the command's top-level app after the failed parse: its remaining arguments and
    // those of the subcommand that was chosen tell what was not understood.
    static std::string of(const CLI::ParseError& error, const CLI::App& app);
};

} // namespace tesseler
