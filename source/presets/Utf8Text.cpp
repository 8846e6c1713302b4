// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/Utf8Text.h"

#include <cstddef>

namespace tesseler {

// Checks text for strict UTF-8 and converts text that fails byte by byte, so the result of asUtf8
// is always valid UTF-8.
bool isValidUtf8(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto lead = static_cast<unsigned char>(text[k]);
        std::size_t length = 0;
        // Smallest code point that needs this length; anything below it is an overlong form, such
        // as C0 80, which decodes to 0.
        char32_t least = 0;
        if (lead < 0x80) {
            ++k;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (k + length > text.size()) {
            return false;
        }
        // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        char32_t code = lead & (0x7F >> length);
        for (std::size_t n = 1; n < length; ++n) {
            const auto next = static_cast<unsigned char>(text[k + n]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode are not UTF-8.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        k += length;
    }
    return true;
}

// Valid input is returned unchanged; otherwise every byte is read as Latin-1, including any valid
// sequences among them.
std::string asUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // E9 becomes C3 A9: the top two bits go into the lead byte, the low six into the next.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace tesseler
