// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DecimalNumber.h"

namespace tesseler {

namespace {

// Reads a number from the front of a text in one pass over white space, sign and digits, and hands
// back the remainder. On failure `rest` is left as it was.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<std::int32_t> readDecimal(std::string_view text, std::string_view& rest) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once out of range, further digits are passed over without being added, so a long run of
        // them cannot overflow the 64-bit value.
        if (!outOfRange) {
            value = value * 10 + (text[i] - '0');
            // The bound is 2147483648, one above INT32_MAX, because the sign is applied later:
            // "-2147483648" is accepted, while the same digits without the minus fail the last
            // range check.
            outOfRange = value > std::int64_t{INT32_MAX} + 1;
        }
    }
    if (i == firstDigit || outOfRange) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    rest = text.substr(i);
    return static_cast<std::int32_t>(value);
}

} // namespace tesseler
