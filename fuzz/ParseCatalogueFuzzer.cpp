// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Catalogue text from arbitrary bytes, checked against a reading of the format written here from
// its rules: lines end at any run of CR and LF, the first comma splits, the number before it is
// read as %d reads it, and the first name for an offset stays.
#include "FuzzCheck.h"
#include "presets/PresetCatalogue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using namespace tesseler;

namespace {

std::optional<std::int32_t> offsetOf(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos)
        return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+')
        ++i;
    std::size_t digits = 0;
    std::int64_t value = 0;
    bool huge = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (!huge)
            value = value * 10 + (text[i] - '0');
        huge = huge || value > (std::int64_t{1} << 32);
    }
    if (digits == 0 || huge)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::map<std::int32_t, std::string> expectedNames(std::string_view text) {
    std::map<std::int32_t, std::string> names;
    std::size_t at = text.find_first_not_of("\r\n");
    while (at != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (const std::size_t comma = line.find(','); comma != std::string_view::npos) {
            if (const auto offset = offsetOf(line.substr(0, comma)))
                names.try_emplace(*offset, line.substr(comma + 1));
        }
        at = end == text.size() ? std::string_view::npos : text.find_first_not_of("\r\n", end);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PresetCatalogue catalogue;
    catalogue.parseCatalogue(std::span(data, size));
    const auto expected = expectedNames(text);
    fuzzCheck(catalogue.names() == expected, "the catalogue holds the first name of each offset");
    for (const auto& [offset, name] : catalogue.names()) {
        fuzzCheck(name.find_first_of("\r\n") == std::string::npos, "names hold no line break");
        fuzzCheck(catalogue.nameOf(offset) == name, "nameOf finds every name");
    }

    // Parsing the same text again adds nothing: every offset keeps its first name.
    catalogue.parseCatalogue(std::span(data, size));
    fuzzCheck(catalogue.names() == expected, "a second parse keeps the first names");
    return 0;
}
