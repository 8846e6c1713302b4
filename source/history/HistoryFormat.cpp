// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/HistoryFormat.h"

#include "JsonValue.h"
#include "presets/Utf8Text.h"

#include <cstdio>
#include <limits>

namespace tesseler {

namespace {

using Ending = DownloadOutcome::Ending;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : asUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The keyboard's name is left out here: encode writes it once per keyboard, and decode hands it
// back to each entry. Status, reason and file are written only when present, which decodeEntry
// reads as unset.
std::string encodeEntry(const HistoryEntry& entry) {
    const DownloadOutcome& outcome = entry.outcome;
    std::string text = "{\"when\": " + quoted(entry.utcText()) +
                       ", \"model\": " + std::to_string(entry.model) +
                       ", \"outcome\": " + quoted(HistoryEntry::endingName(outcome.ending)) +
                       ", \"frames\": " + std::to_string(outcome.frames) +
                       ", \"frames_accepted\": " + std::to_string(outcome.framesAccepted);
    if (outcome.status)
        text += ", \"status\": " + std::to_string(*outcome.status);
    if (!outcome.reason.empty())
        text += ", \"reason\": " + quoted(outcome.reason);
    if (!entry.file.empty())
        text += ", \"file\": " + quoted(entry.file);
    text += ",\n         \"slots\": [";
    for (std::size_t k = 0; k < entry.slots.size(); ++k) {
        // A slot is a bare list, so the order bank, program, offset, size is the format itself and
        // must match the indexes in decodeEntry.
        const PresetEntry& slot = entry.slots[k];
        text += (k == 0 ? "[" : ", [") + std::to_string(slot.bank) + ", " +
                std::to_string(slot.program) + ", " + std::to_string(slot.offset) + ", " +
                std::to_string(slot.size) + "]";
    }
    return text + "]}";
}

// Reads back the form utcText writes and throws for anything else.
std::chrono::sys_seconds parseWhen(const std::string& text) {
    int year = 0;
    unsigned month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    char zone = 0;
    int used = 0;
    // %n stores how many characters were read and does not count towards the 7 conversions.
    // Comparing it with the length refuses text after the Z.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d%c%n", &year, &month, &day, &hour,
                    &minute, &second, &zone, &used) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(used) != text.size())
        throw JsonValue::Error("\"when\" is not a time such as 2026-12-18T04:51:02Z");
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    // ok() refuses days the calendar lacks, such as 30 February. Second 60 is let through for a
    // leap second, and the sum below carries it over: 23:59:60 becomes 00:00:00 of the next day.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60)
        throw JsonValue::Error("\"when\" is not a time such as 2026-12-18T04:51:02Z");
    return std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
}

// Compares with endingName instead of spelling the words again, so writing and reading cannot
// drift apart. A new ending must be added to this list as well.
Ending parseEnding(const std::string& name) {
    for (const Ending ending : {Ending::complete, Ending::failed, Ending::stopped})
        if (name == HistoryEntry::endingName(ending))
            return ending;
    throw JsonValue::Error("\"outcome\" is not complete, failed or stopped");
}

// The limits are 64-bit because JsonValue::integer takes and returns 64-bit values. Checking
// against them first means the casts to int32_t below cannot change a number.
constexpr std::int64_t int32Most = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32Least = std::numeric_limits<std::int32_t>::min();

// Builds one entry from its JSON object and throws JsonValue::Error at the first member that is
// missing, of the wrong type or out of range. Members it does not know are ignored.
HistoryEntry decodeEntry(const JsonValue& value, const std::string& keyboard) {
    const auto& object = value.object("a download");
    HistoryEntry entry;
    entry.keyboard = keyboard;
    entry.when = parseWhen(JsonValue::required(object, "when").string("\"when\""));
    entry.model = static_cast<std::int32_t>(
        JsonValue::required(object, "model").integer("\"model\"", 0, 255));
    DownloadOutcome& outcome = entry.outcome;
    outcome.ending = parseEnding(JsonValue::required(object, "outcome").string("\"outcome\""));
    outcome.frames = static_cast<std::int32_t>(
        JsonValue::required(object, "frames").integer("\"frames\"", 0, int32Most));
    // outcome.frames is the upper limit here, so it has to be read first: with 120 frames, 121
    // accepted is refused.
    outcome.framesAccepted =
        static_cast<std::int32_t>(JsonValue::required(object, "frames_accepted")
                                      .integer("\"frames_accepted\"", 0, outcome.frames));
    if (outcome.ending == Ending::complete && outcome.framesAccepted != outcome.frames)
        throw JsonValue::Error("a complete download with frames not accepted");
    // A missing member and one that is null mean the same: the field keeps its default.
    if (const JsonValue* status = JsonValue::member(object, "status"); status && !status->isNull())
        outcome.status = static_cast<std::uint8_t>(status->integer("\"status\"", 0, 255));
    if (const JsonValue* reason = JsonValue::member(object, "reason"); reason && !reason->isNull())
        outcome.reason = reason->string("\"reason\"");
    if (const JsonValue* file = JsonValue::member(object, "file"); file && !file->isNull())
        entry.file = file->string("\"file\"");
    for (const JsonValue& slot : JsonValue::required(object, "slots").array("\"slots\"")) {
        const auto& numbers = slot.array("a slot");
        if (numbers.size() != 4)
            throw JsonValue::Error("a slot is not [bank, program, offset, size]");
        PresetEntry preset;
        preset.bank = static_cast<std::int32_t>(numbers[0].integer("a bank", 0, 255));
        preset.program = static_cast<std::int32_t>(numbers[1].integer("a program", 0, 127));
        // Offset and size may be any 32-bit value, negative ones included. Only bank and program
        // are held to a narrower range.
        preset.offset =
            static_cast<std::int32_t>(numbers[2].integer("an offset", int32Least, int32Most));
        preset.size =
            static_cast<std::int32_t>(numbers[3].integer("a size", int32Least, int32Most));
        entry.slots.push_back(preset);
    }
    return entry;
}

} // namespace

// Writes the whole history as one document. Each record needs at least one download and a name of
// its own, since decode refuses a file that breaks either rule.
std::string HistoryFormat::encode(const std::vector<KeyboardRecord>& keyboards) {
    std::string text = "{\"format\": " + quoted(formatName) +
                       ", \"version\": " + std::to_string(version) + ",\n \"keyboards\": [";
    for (std::size_t k = 0; k < keyboards.size(); ++k) {
        text += (k == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ") + quoted(keyboards[k].name) +
                ", \"downloads\": [";
        const auto& downloads = keyboards[k].downloads;
        for (std::size_t d = 0; d < downloads.size(); ++d)
            text += (d == 0 ? "\n        " : ",\n        ") + encodeEntry(downloads[d]);
        text += "]}";
    }
    return text + "]}\n";
}

// Checks the format name, then the version, then reads the keyboards. One bad entry refuses the
// whole text; no partial list is returned.
std::vector<KeyboardRecord> HistoryFormat::decode(std::string_view text) {
    try {
        const JsonValue document = JsonValue::parse(text);
        const auto& top = document.object("the document");
        // Looked up with member, not required, so that a file without a format name gets the same
        // message as one with a foreign name.
        const JsonValue* format = JsonValue::member(top, "format");
        if (format == nullptr || format->isNull() || format->string("\"format\"") != formatName)
            throw JsonValue::Error("it is no keyboard history of this program");
        const std::int64_t itsVersion =
            JsonValue::required(top, "version").integer("\"version\"", 1, int32Most);
        // Tested before the keyboards are read, so that a later layout is reported as newer and
        // not as whatever first fails to decode. Lower versions are read by the same rules as the
        // current one.
        if (itsVersion > version)
            throw Newer("it was written by a later version of the program (format version " +
                        std::to_string(itsVersion) + ")");
        std::vector<KeyboardRecord> keyboards;
        for (const JsonValue& keyboard :
             JsonValue::required(top, "keyboards").array("\"keyboards\"")) {
            const auto& object = keyboard.object("a keyboard");
            KeyboardRecord record;
            // The name must be read before the downloads, because decodeEntry copies it into each
            // entry.
            record.name = JsonValue::required(object, "name").string("a keyboard's \"name\"");
            for (const JsonValue& download :
                 JsonValue::required(object, "downloads").array("\"downloads\""))
                record.downloads.push_back(decodeEntry(download, record.name));
            if (record.downloads.empty())
                throw JsonValue::Error("a keyboard without downloads");
            for (const KeyboardRecord& earlier : keyboards)
                if (earlier.name == record.name)
                    throw JsonValue::Error("a keyboard named twice");
            keyboards.push_back(std::move(record));
        }
        return keyboards;
    } catch (const JsonValue::Error& e) {
        // Callers see a parse error and a broken rule alike as Damaged, with the message kept, and
        // need not know about JsonValue.
        throw Damaged(e.what());
    }
}

} // namespace tesseler
