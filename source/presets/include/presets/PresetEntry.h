// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>

namespace tesseler {

// One bank/program slot of an arrangement and the program data that answers there.
struct PresetEntry {
    std::int32_t offset = 0; // program data, counted from the directory magic; names the program
    std::int32_t size = 0;   // the directory's 16-bit size field, sign-extended; carried only
    std::int32_t bank = -1;
    std::int32_t program = -1;

    // What lookups return when nothing matches.
    static constexpr PresetEntry notFound() { return PresetEntry{0, 0, -1, -1}; }

    bool isNotFound() const { return *this == notFound(); }

    friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

} // namespace tesseler
