// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <string>
#include <string_view>

namespace tesseler {

// Text from a device made safe to print: control characters become escapes ("\x1b", "\r",
// "\t") so that a reply cannot move the cursor, clear the screen or retitle the terminal, while
// printable text stays as it is, UTF-8 or Latin-1. Line feeds stay line feeds.
struct PrintableText {
    static std::string escapeControls(std::string_view text);
};

} // namespace tesseler
