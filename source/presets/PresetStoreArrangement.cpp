#include "DecimalNumber.h"
#include "FileBytes.h"
#include "presets/ArrangementFileError.h"
#include "presets/PresetStore.h"

#include <optional>
#include <string_view>

namespace tesseler {

namespace {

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
        const auto number = readDecimal(rest, rest);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    return ArrangementLine{numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace

void PresetStore::saveArrangement(const std::filesystem::path& path) const {
    std::string text;
    for (const PresetEntry& entry : sortedForDisplay(modified_)) {
        const PresetEntry source = findByOffset(factory_, entry.offset);
        text += std::to_string(entry.bank) + ',' + std::to_string(entry.program) + ',' +
                std::to_string(source.bank) + ',' + std::to_string(source.program) + "\r\n";
    }
    try {
        replaceFileContents(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const FileError& error) {
        throw ArrangementFileError(error.file(), error.cause());
    }
}

void PresetStore::loadArrangement(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytesOrThrow(path);
    } catch (const FileError& error) {
        throw ArrangementFileError(error.file(), error.cause());
    }

    Presets copy = factory_;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (const auto line = parseLine(text.substr(at, end - at))) {
            // A source that is no factory slot names no program: skip the line.
            const PresetEntry source = findBySlot(factory_, line->sourceBank, line->sourceProgram);
            if (!source.isNotFound()) {
                assignSlot(copy, line->bank, line->program, source.offset, source.size);
            }
        }
        at = end + 1;
    }
    modified_ = std::move(copy);
}

} // namespace tesseler
