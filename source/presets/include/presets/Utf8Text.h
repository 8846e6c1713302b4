// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <string>
#include <string_view>

namespace tesseler {

// Whether `text` is UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);

// `text` as UTF-8: itself when it is valid UTF-8, else read as Latin-1, the 8-bit code page the
// names of older catalogues were written in. Every byte of the input stays a character.
std::string asUtf8(std::string_view text);

} // namespace tesseler
