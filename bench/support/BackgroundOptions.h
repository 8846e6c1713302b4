// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ChildProcess.h"

#include <csignal>

namespace tesseler::bench {

// How a benchmark runs a program beside it: output discarded, stopped with SIGTERM when it goes
// (a JACK client closes, a JACK server frees its registry entry).
inline test::ChildProcess::Options backgroundOptions() {
    test::ChildProcess::Options options;
    options.out = test::ChildProcess::Output::discarded();
    options.err = test::ChildProcess::Output::discarded();
    options.stopSignal = SIGTERM;
    return options;
}

} // namespace tesseler::bench
