// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/Presets.h"

#include <algorithm>
#include <optional>

namespace tesseler {

namespace {

// Reads the program directory of a package and converts single entries to bytes and back. Both
// readers start at the first magic in the bytes. readDirectory is strict: it reports a missing or
// cut-off directory and throws Duplicate for a repeated slot. readEntriesLeniently takes as many
// whole entries as a damaged file still holds, repeats included, and leaves judging them to its
// caller.
std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Stores the low byte first: 0x12345678 becomes 78 56 34 12.
void putWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

// Where the first directory magic starts; none when it is missing or fills the last four bytes.
std::optional<std::size_t> findMagic(std::span<const std::uint8_t> bytes) {
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(Presets::magic),
                                   std::end(Presets::magic));
    if (found == bytes.end() ||
        static_cast<std::size_t>(bytes.end() - found) <= sizeof Presets::magic) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - bytes.begin());
}

} // namespace

Presets::DirectoryRead Presets::readDirectory(std::span<const std::uint8_t> bytes) {
    const std::optional<std::size_t> found = findMagic(bytes);
    if (!found) {
        return DirectoryRead::Missing;
    }
    const std::size_t p = *found;
    const std::size_t available = bytes.size() - p;
    if (available < 16) {
        return DirectoryRead::Truncated;
    }
    const std::uint32_t word1 = wordAt(bytes, p + 4);
    const std::uint64_t count = wordAt(bytes, p + 8);
    const std::uint32_t word3 = wordAt(bytes, p + 12);
    // count is held in 64 bits so that a huge value from a damaged file cannot wrap the product
    // and slip through; it also bounds the reserve below. With no entries, the 16 bytes tested
    // above are enough.
    if (count > 0 && headerSize + entrySize * count > available) {
        return DirectoryRead::Truncated;
    }

    directoryPosition = static_cast<std::uint32_t>(p);
    std::vector<PresetEntry> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        const PresetEntry entry =
            decodeEntry(bytes.subspan(p + headerSize + entrySize * k).first<entrySize>());
        const bool repeats = std::any_of(read.begin(), read.end(), [&](const PresetEntry& e) {
            return e.bank == entry.bank && e.program == entry.program;
        });
        if (repeats) {
            throw Duplicate(entry.bank, entry.program);
        }
        read.push_back(entry);
    }
    // entries and the statistics words are assigned only when all entries have passed the test for
    // repeats.
    entries = std::move(read);
    statsWord1 = word1;
    statsWord3 = word3;
    return DirectoryRead::Found;
}

std::vector<PresetEntry> Presets::readEntriesLeniently(std::span<const std::uint8_t> bytes) {
    const std::optional<std::size_t> p = findMagic(bytes);
    if (!p || bytes.size() - *p < headerSize) {
        return {};
    }
    const std::size_t held = (bytes.size() - *p - headerSize) / entrySize;
    // The stored count is not relied on: if it says 500 and there is room for 120 whole entries,
    // 120 are read.
    const std::size_t count = std::min<std::size_t>(wordAt(bytes, *p + 8), held);
    std::vector<PresetEntry> read;
    read.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        read.push_back(
            decodeEntry(bytes.subspan(*p + headerSize + entrySize * k).first<entrySize>()));
    }
    return read;
}

void Presets::encodeEntry(const PresetEntry& entry, std::span<std::uint8_t, entrySize> out) {
    putWord(out, 0, static_cast<std::uint32_t>(entry.offset));
    // Only the low 16 bits of the size are stored.
    out[4] = static_cast<std::uint8_t>(entry.size);
    out[5] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(entry.size) >> 8);
    // Program and bank share one word, with the program in the low seven bits: bank 3, program 5
    // gives 3 * 128 + 5 = 389.
    putWord(out, 6,
            (static_cast<std::uint32_t>(entry.program) & 127u) |
                (static_cast<std::uint32_t>(entry.bank) << 7));
}

PresetEntry Presets::decodeEntry(std::span<const std::uint8_t, entrySize> in) {
    // 389 splits into program 5 and bank 3 again, and 0xFFFFFF85 into program 5 and bank -1.
    const std::uint32_t slot = wordAt(in, 6);
    PresetEntry entry;
    entry.offset = static_cast<std::int32_t>(wordAt(in, 0));
    // The size is read as signed, so stored bytes for 40000 come back as -25536. Encoding that
    // value gives the same two bytes.
    entry.size = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[4] | in[5] << 8));
    entry.program = static_cast<std::int32_t>(slot & 127u);
    // Arithmetic shift of the signed word (well defined since C++20).
    entry.bank = static_cast<std::int32_t>(slot) >> 7;
    return entry;
}

} // namespace tesseler
