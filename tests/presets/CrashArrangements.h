// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

namespace tesseler::test {

// The second arrangement of the crash test: every slot gets the program of the next entry.
inline Presets rotatedArrangement(const Presets& factory) {
    Presets rotated = factory;
    const std::size_t n = factory.entries.size();
    for (std::size_t k = 0; k < n; ++k) {
        rotated.entries[k].offset = factory.entries[(k + 1) % n].offset;
        rotated.entries[k].size = factory.entries[(k + 1) % n].size;
    }
    return rotated;
}

} // namespace tesseler::test
