// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <stdexcept>

namespace tesseler {

// The command line asks for something that cannot be, found out only once a command runs (a
// keyboard number beyond those found, a TESSELER_MIDI_API we do not know). main prints it as it
// prints CLI11's own usage errors: one line, the hint, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tesseler
