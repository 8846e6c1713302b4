// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace tesseler {

// The help of `tesseler` and its commands as a user reads it: each option with the value it
// takes in the names we give (DIR, N, alsa|jack), none of CLI11's own (TEXT, INT, REQUIRED,
// "Excludes:", defaults), and every line wrapped to fit 80 columns.
class HelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t width = 80;

    HelpFormatter();

    // `text` wrapped at word boundaries to `width` columns; every line of it starts with
    // `indent` spaces, the first after `firstUsed` columns already taken. Line breaks in the
    // text are kept, and a broken line goes on at the indentation it had.
    static std::string wrap(const std::string& text, std::size_t indent, std::size_t firstUsed);

    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option(const CLI::Option* option, bool isPositional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_footer(const CLI::App* app) const override;

private:
    std::string item(const std::string& name, const std::string& description) const;
};

} // namespace tesseler
