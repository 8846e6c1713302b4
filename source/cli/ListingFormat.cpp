// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ListingFormat.h"

#include "presets/Utf8Text.h"

#include <cstdio>

namespace tesseler {

namespace {

// Turns slot listings into text, csv or json, and supplies the field quoting that other listings
// use too. Each format function walks the slots once, appends to a single string and returns it
// without writing anything. Free text is escaped for csv or json on the way, while numbers and
// booleans are appended directly.
std::string quotedCsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled: `a"b` becomes `"a""b"`.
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
            // Compared as unsigned, because where char is signed the bytes of a multi-byte UTF-8
            // character are negative and would be escaped as control characters. They pass through
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                // The escape takes six characters and the terminating null, so eight bytes
                // suffice.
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
                csvField(asUtf8(slot.name)) + ',';
        if (slot.factorySlot) {
            text += std::to_string(slot.factorySlot->bank) + ',' +
                    std::to_string(slot.factorySlot->program);
        } else {
            // Stands for two empty fields, which keeps six columns: `0,5,Pad,,,true`.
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
        // The separator goes before each element, so none follows the last.
        text += k == 0 ? "\n  " : ",\n  ";
        text += "{\"bank\": " + std::to_string(slot.bank) +
                ", \"program\": " + std::to_string(slot.program) +
                ", \"name\": " + jsonString(asUtf8(slot.name)) + ", \"factory_bank\": " +
                (slot.factorySlot ? std::to_string(slot.factorySlot->bank) : "null") +
                ", \"factory_program\": " +
                (slot.factorySlot ? std::to_string(slot.factorySlot->program) : "null") +
                ", \"changed\": " + (slot.changed ? "true" : "false") + "}";
    }
    // An empty list closes on the same line, as `[]`.
    return text + (slots.empty() ? "]\n" : "\n]\n");
}

} // namespace tesseler
