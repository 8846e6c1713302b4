// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>

namespace tesseler {

// CLI11 checks of the command's arguments whose messages say what was wrong and what is wanted
// ("--device: expected a number from 1 up, not 'x'"); CLI11 puts the option's name in front.
// They add nothing to the help: each option names what it takes with its type name.
struct ArgumentChecks {
    // One of `choices` ("expected alsa or jack, not 'x'").
    static CLI::Validator oneOf(std::initializer_list<const char*> choices);
    // A keyboard number: decimal digits, not 0; whether it is one of the keyboards found is for the
    // command to say once it has found them.
    static CLI::Validator keyboardNumber();
    // A MIDI port index, 0 or more.
    static CLI::Validator portIndex();
    // A number of seconds, 0 or more.
    static CLI::Validator seconds();
    // BANK:PROGRAM.
    static CLI::Validator slot();
};

} // namespace tesseler
