// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tesseler {

// Reads a signed 32-bit decimal number as the C library's %d conversion does: white space
// skipped, an optional sign, then digits up to the first other character. Sets `rest` to what
// follows the digits. No digits, or a value outside 32 bits: nothing.
std::optional<std::int32_t> readDecimal(std::string_view text, std::string_view& rest);

} // namespace tesseler
