// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PrintableText.h"

#include <cstdint>

namespace tesseler {

namespace {

void escape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence of two or more bytes that starts `text`, or 0.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    std::uint32_t code = first & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string PrintableText::escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x80) {
            if (byte == '\n' || (byte >= 0x20 && byte != 0x7F))
                out += static_cast<char>(byte);
            else
                escape(out, byte);
            ++k;
            continue;
        }
        if (const std::size_t length = utf8Length(text.substr(k))) {
            // U+0080 to U+009F are the C1 controls (CSI among them), whatever their encoding.
            const bool c1 =
                length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[k + 1]) <= 0x9F;
            for (std::size_t m = 0; m < length; ++m) {
                if (c1)
                    escape(out, static_cast<unsigned char>(text[k + m]));
                else
                    out += text[k + m];
            }
            k += length;
            continue;
        }
        // Not UTF-8: a Latin-1 byte, printable from 0xA0 on; 0x80 to 0x9F are its C1 controls.
        if (byte >= 0xA0)
            out += static_cast<char>(byte);
        else
            escape(out, byte);
        ++k;
    }
    return out;
}

} // namespace tesseler
