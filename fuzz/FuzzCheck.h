// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tesseler {

// A broken invariant is a finding: say which one and abort, so libFuzzer keeps the input.
inline void fuzzCheck(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

} // namespace tesseler
