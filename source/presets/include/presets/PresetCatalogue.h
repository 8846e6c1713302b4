// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace tesseler {

// Program names keyed by data offset. Names are 8-bit text as stored, possibly empty.
class PresetCatalogue {
public:
    // Adds one name per line that holds a comma and a number before it; an offset already
    // present keeps its first name. Lines whose number is missing or outside 32 bits are skipped.
    void parseCatalogue(std::span<const std::uint8_t> bytes);

    // The name for the offset, or the empty string.
    std::string nameOf(std::int32_t offset) const;

    const std::map<std::int32_t, std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }

private:
    std::map<std::int32_t, std::string> names_;
};

} // namespace tesseler
