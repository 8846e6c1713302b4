// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ListingFormat.h"

#include <cstdio>

namespace tesseler {

namespace {

bool isValidUtf8(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto lead = static_cast<unsigned char>(text[k]);
        std::size_t length = 0;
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
        if (k + length > text.size()) {
            return false;
        }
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

std::string quotedCsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string quotedJsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

} // namespace

std::string ListingFormat::csvField(const std::string& field) {
    return quotedCsvField(field);
}

std::string ListingFormat::jsonString(std::string_view text) {
    return quotedJsonString(text);
}

std::string ListingFormat::utf8(std::string_view name) {
    if (isValidUtf8(name)) {
        return std::string(name);
    }
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string ListingFormat::text(const Slots& slots) {
    std::string text;
    for (const auto& slot : slots) {
        text += ArrangementListing::slotText(slot.bank, slot.program);
        if (!slot.name.empty()) {
            text += ' ' + slot.name;
        }
        text += '\n';
    }
    return text;
}

std::string ListingFormat::csv(const Slots& slots) {
    std::string text = "bank,program,name,factory_bank,factory_program,changed\n";
    for (const auto& slot : slots) {
        text += std::to_string(slot.bank) + ',' + std::to_string(slot.program) + ',' +
                csvField(utf8(slot.name)) + ',';
        if (slot.factorySlot) {
            text += std::to_string(slot.factorySlot->bank) + ',' +
                    std::to_string(slot.factorySlot->program);
        } else {
            text += ',';
        }
        text += slot.changed ? ",true\n" : ",false\n";
    }
    return text;
}

std::string ListingFormat::json(const Slots& slots) {
    std::string text = "[";
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const auto& slot = slots[k];
        text += k == 0 ? "\n  " : ",\n  ";
        text += "{\"bank\": " + std::to_string(slot.bank) +
                ", \"program\": " + std::to_string(slot.program) +
                ", \"name\": " + jsonString(utf8(slot.name)) + ", \"factory_bank\": " +
                (slot.factorySlot ? std::to_string(slot.factorySlot->bank) : "null") +
                ", \"factory_program\": " +
                (slot.factorySlot ? std::to_string(slot.factorySlot->program) : "null") +
                ", \"changed\": " + (slot.changed ? "true" : "false") + "}";
    }
    return text + (slots.empty() ? "]\n" : "\n]\n");
}

} // namespace tesseler
