// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "devices/DeviceName.h"

#include <cstdlib>

namespace tesseler {

namespace {

// Turns a Windows device interface name into a vendor and product number. The name is first folded
// to upper-case ASCII, then searched for the vendor tag, and the product search resumes at the end
// position the vendor field returned. A missing tag or a zero field in either search gives (0, 0),
// so a caller never gets half a pair.
constexpr std::size_t fieldWidth = 4;

// Device names are plain ASCII; a character outside it can never belong to a tag or a digit.
std::string toUpperNarrow(std::u16string_view name) {
    std::string text;
    text.reserve(name.size());
    for (char16_t c : name) {
        if (c == 0) {
            break;
        }
        // A plain cast would keep only the low byte: U+0156 would become 'V' and could complete a
        // tag.
        char narrow = c < 0x80 ? static_cast<char>(c) : '?';
        if (narrow >= 'a' && narrow <= 'z') {
            narrow = static_cast<char>(narrow - 'a' + 'A');
        }
        text.push_back(narrow);
    }
    return text;
}

} // namespace

std::optional<HexField> findHexField(std::string_view text, std::string_view tag,
                                     std::size_t start) {
    const std::size_t at = text.find(tag, start);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t fieldStart = at + tag.size();
    // The copy ends the text after four characters, since strtol reads on until a non-digit:
    // "1234ABCD" has to give 0x1234.
    const std::string field(text.substr(fieldStart, fieldWidth));
    const long value = std::strtol(field.c_str(), nullptr, 16);
    if (value == 0) {
        return std::nullopt;
    }
    return HexField{static_cast<std::int32_t>(value), fieldStart + fieldWidth};
}

std::pair<std::int32_t, std::int32_t> parseDeviceName(std::u16string_view name) {
    const std::string text = toUpperNarrow(name);
    const auto vendor = findHexField(text, "VID_", 0);
    if (!vendor) {
        return {0, 0};
    }
    const auto product = findHexField(text, "PID_", vendor->end);
    if (!product) {
        return {0, 0};
    }
    return {vendor->value, product->value};
}

} // namespace tesseler
