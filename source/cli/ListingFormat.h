// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/ArrangementListing.h"

#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// The forms `tesseler list` prints an arrangement in. Text is the original form (names as the
// catalogue holds them); CSV and JSON are UTF-8 for scripts and spreadsheets, with the fields
// bank, program, name, factory_bank, factory_program, changed.
class ListingFormat {
public:
    using Slots = std::vector<ArrangementListing::Slot>;

    static std::string text(const Slots& slots);
    // RFC 4180 quoting where a field needs it; lines end in "\n". A program that is no factory
    // program has empty factory fields.
    static std::string csv(const Slots& slots);
    // One array of objects, one object per line; a program that is no factory program has null
    // factory fields.
    static std::string json(const Slots& slots);

    // A CSV field, quoted where it needs it (RFC 4180).
    static std::string csvField(const std::string& field);
    // A JSON string of UTF-8 text, with its quotes.
    static std::string jsonString(std::string_view text);
};

} // namespace tesseler
