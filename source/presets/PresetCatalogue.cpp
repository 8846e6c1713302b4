// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/PresetCatalogue.h"

#include "DecimalNumber.h"

#include <string_view>

namespace tesseler {

namespace {

// Builds a map from a program's offset to its name out of text lines of the form offset,name, and
// looks names up in it. parseCatalogue fills the map, so it has to run before nameOf can find
// anything.
bool isLineBreak(std::uint8_t c) {
    return c == '\r' || c == '\n';
}

} // namespace

void PresetCatalogue::parseCatalogue(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !isLineBreak(static_cast<std::uint8_t>(text[end]))) {
            ++end;
        }
        const std::string_view line = text.substr(at, end - at);
        const std::size_t comma = line.find(',');
        if (comma != std::string_view::npos) {
            std::string_view rest;
            if (const auto offset = readDecimal(line.substr(0, comma), rest)) {
                // The first line for an offset wins, and a later one is ignored. Only the first
                // comma splits: 4096,Piano, Soft gives the name "Piano, Soft".
                names_.try_emplace(*offset, line.substr(comma + 1));
            }
        }
        at = end;
        while (at < text.size() && isLineBreak(static_cast<std::uint8_t>(text[at]))) {
            ++at;
        }
    }
}

std::string PresetCatalogue::nameOf(std::int32_t offset) const {
    const auto it = names_.find(offset);
    return it == names_.end() ? std::string() : it->second;
}

} // namespace tesseler
