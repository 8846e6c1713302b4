// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DecimalNumber.h"
#include "presets/ArrangementFileError.h"
#include "presets/FileBytes.h"
#include "presets/PresetStore.h"

#include <optional>
#include <string_view>

namespace tesseler {

namespace {

// Turns the arrangement in memory into text and back, one line for each slot: its bank and
// program, then the factory bank and program that it takes its sound from. Naming factory slots
// keeps offsets and sizes out of the text. loadArrangement reads a file and passes it to
// loadArrangementText, which edits a copy of the factory arrangement and moves it into modified_
// only at the end, so a refused file changes nothing. Loading alters memory only; the user package
// is written elsewhere.
struct ArrangementLine {
    std::int32_t bank;
    std::int32_t program;
    std::int32_t sourceBank;
    std::int32_t sourceProgram;
};

// "%d,%d,%d,%d": white space may precede a number, each comma must follow its number directly,
// and whatever follows the fourth number is ignored.
std::optional<ArrangementLine> parseLine(std::string_view line) {
    std::int32_t numbers[4];
    std::string_view rest = line;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (rest.empty() || rest.front() != ',') {
                return std::nullopt;
            }
            rest.remove_prefix(1);
        }
        // rest is both input and output, so each round goes on where the last number ended:
        // 7,1,0,5 leaves ,1,0,5 after the first.
        const auto number = readDecimal(rest, rest);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    return ArrangementLine{numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace

std::string PresetStore::arrangementText() const {
    std::string text;
    for (const PresetEntry& entry : sortedForDisplay(modified_)) {
        // The offset alone identifies the program. If several factory slots share it, the first in
        // directory order is written.
        const PresetEntry source = findByOffset(factory_, entry.offset);
        text += std::to_string(entry.bank) + ',' + std::to_string(entry.program) + ',' +
                std::to_string(source.bank) + ',' + std::to_string(source.program) + "\r\n";
    }
    return text;
}

void PresetStore::saveArrangement(const std::filesystem::path& path) const {
    const std::string text = arrangementText();
    try {
        replaceFileContents(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const FileError& error) {
        throw ArrangementFileError(error.file(), error.causeText());
    }
}

ArrangementLoadReport PresetStore::loadArrangement(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        // One byte more than allowed tells a file that is too large.
        bytes = readFileBytesOrThrow(path, largestArrangement + 1);
    } catch (const FileError& error) {
        throw ArrangementFileError(error.file(), error.causeText());
    }
    return loadArrangementText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

ArrangementLoadReport PresetStore::loadArrangementText(std::string_view text,
                                                       const std::filesystem::path& path) {
    // loadArrangement stops reading one byte past the limit, so it is this test that turns down a
    // file that is too large.
    if (text.size() > largestArrangement) {
        throw ArrangementFileError::refused(
            path, UserText(translatable("tesseler::PresetStore",
                                        "%1 is larger than any arrangement file (more than 1 MiB); "
                                        "nothing was changed"),
                           {UserText::plain(path.string())}));
    }

    ArrangementLoadReport report;
    report.file = path;
    // Slots that no line mentions go back to their factory program and do not keep what modified_
    // had.
    Presets copy = factory_;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3); // a UTF-8 byte-order mark, left by some editors
    }
    std::size_t at = 0;
    // number counts from 1 and includes blank and skipped lines, so the report matches what an
    // editor shows.
    for (std::size_t number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // The line keeps the \r of a CRLF ending, which parseLine ignores along with anything else
        // after the fourth number.
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue; // blank lines say nothing
        }
        const auto parsed = parseLine(line);
        if (!parsed) {
            report.notALine.add(number);
            continue;
        }
        if (findBySlot(copy, parsed->bank, parsed->program).isNotFound()) {
            report.noSuchSlot.add(number);
            continue;
        }
        // A source that is no factory slot names no program: skip the line.
        const PresetEntry source = findBySlot(factory_, parsed->sourceBank, parsed->sourceProgram);
        if (source.isNotFound()) {
            report.noFactoryProgram.add(number);
            continue;
        }
        // The source was looked up in factory_ and not in copy, so earlier lines do not affect
        // later ones: 0,1,0,2 followed by 0,2,0,1 swaps two programs.
        assignSlot(copy, parsed->bank, parsed->program, source.offset, source.size);
        // Counts lines, not slots. When two lines name the same slot both are counted, and the
        // later one decides.
        ++report.applied;
    }
    if (report.applied == 0) {
        // Taking the factory arrangement for a file that is no arrangement would lose the
        // user's quietly.
        throw ArrangementFileError::refused(
            path, UserText(translatable("tesseler::PresetStore",
                                        "no line of %1 names a slot; nothing was changed"),
                           {UserText::plain(path.string())}));
    }
    modified_ = std::move(copy);
    return report;
}

} // namespace tesseler
