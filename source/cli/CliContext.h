// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiSystem.h"
#include "midi/MidiTrace.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tesseler {

// Options shared by every subcommand of `tesseler`, filled in by CLI11 before a callback runs.
struct CliContext {
    std::optional<std::filesystem::path> userFolder;
    // --midi-api: "alsa" or "jack" (checked by the parser); empty: not given.
    std::string midiApi;
    bool verbose = false;
    // With --verbose, the MIDI trace on stderr; null otherwise. Made once the command line is
    // read, before any command runs.
    std::shared_ptr<MidiTrace> trace;
    // The command found stdout gone and said so on stderr, with its outcome: its exit status is
    // its own, not the output's failure.
    bool outputLossTold = false;
    // The exit status of a command that did what it was asked (`diff`: 1 when its two
    // arrangements differ), and of one that failed while it ran (`diff`: 2, as diff(1) has it).
    int successStatus = 0;
    int failureStatus = 1;
};

} // namespace tesseler
