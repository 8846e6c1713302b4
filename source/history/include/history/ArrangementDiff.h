// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/PresetEntry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tesseler {

// The slots in which two arrangements differ.
class ArrangementDiff {
public:
    struct Difference {
        std::int32_t bank = -1;
        std::int32_t program = -1;
        // What each arrangement has in the slot; nothing when it has no such slot.
        std::optional<PresetEntry> a;
        std::optional<PresetEntry> b;

        friend bool operator==(const Difference&, const Difference&) = default;
    };

    // Every slot whose program (data offset and size) differs, or that only one of them has, in
    // display order (banks 7, then 0, then the others ascending; programs ascending).
    static std::vector<Difference> between(const std::vector<PresetEntry>& a,
                                           const std::vector<PresetEntry>& b);
};

} // namespace tesseler
