// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SlotArgument.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace tesseler {

namespace {

// A field counts only if the number fills it: std::from_chars skips no blanks, takes no plus sign
// and reports overflow, and stopping early rejects "7x". A minus sign passes, so "-1" gives -1.
bool readWhole(std::string_view text, std::int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

} // namespace

SlotArgument SlotArgument::parse(std::string_view text) {
    // The first colon splits, so "7:0:1" leaves "0:1" as the program, which readWhole rejects.
    const std::size_t colon = text.find(':');
    SlotArgument slot;
    if (colon == std::string_view::npos || !readWhole(text.substr(0, colon), slot.bank) ||
        !readWhole(text.substr(colon + 1), slot.program)) {
        throw std::invalid_argument("not a slot: \"" + std::string(text) +
                                    "\" (expected BANK:PROGRAM, e.g. 7:0)");
    }
    return slot;
}

} // namespace tesseler
