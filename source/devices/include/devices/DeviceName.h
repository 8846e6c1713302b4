// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tesseler {

// A hexadecimal field found after a tag: its value and the position four characters past the tag.
struct HexField {
    std::int32_t value = 0;
    std::size_t end = 0;
};

// Reads the (at most four) hexadecimal digits after the first `tag` at or after `start`.
// Fails when the tag is missing or the field reads as zero.
std::optional<HexField> findHexField(std::string_view text, std::string_view tag,
                                     std::size_t start);

// Vendor and product ID of a Windows device interface name ("\\?\USB#VID_xxxx&PID_yyyy#...");
// (0, 0) when the name carries none. The product field is searched only after the vendor field.
std::pair<std::int32_t, std::int32_t> parseDeviceName(std::u16string_view name);

} // namespace tesseler
