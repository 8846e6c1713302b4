// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <string_view>

namespace tesseler {

// A slot given on the command line as BANK:PROGRAM, e.g. "7:0".
struct SlotArgument {
    std::int32_t bank = 0;
    std::int32_t program = 0;

    // Throws std::invalid_argument with a message for the user when the text is not two
    // decimal numbers separated by a colon.
    static SlotArgument parse(std::string_view text);
};

} // namespace tesseler
