// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/PresetEntry.h"

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

namespace tesseler {

// One arrangement as read from one program directory. A plain value; not shared across threads.
struct Presets {
    // Raised when a directory names a slot twice; carries the slot of the second appearance.
    class Duplicate : public std::exception {
    public:
        Duplicate(std::int32_t bank_, std::int32_t program_) : bank(bank_), program(program_) {}
        std::int32_t bank;
        std::int32_t program;
    };

    // What readDirectory found.
    enum class DirectoryRead {
        Found,
        Missing,   // no magic in the bytes: nothing changed
        Truncated, // magic found, but the header or the entries run past the end: nothing changed
    };

    // The magic that starts a program directory.
    static constexpr std::uint8_t magic[4] = {'R', 'z', '4', 'k'};
    static constexpr std::uint32_t headerSize = 128;
    static constexpr std::uint32_t entrySize = 10;

    std::vector<PresetEntry> entries;    // directory order; no slot twice
    std::uint32_t directoryPosition = 0; // index of the magic in the bytes it was read from
    std::uint32_t statsWord1 = 0;
    std::uint32_t statsWord3 = 0;

    // Finds the first directory in the bytes and replaces entries, directoryPosition and both
    // statistics words. A missing or truncated directory changes nothing. Throws Duplicate
    // (leaving entries and statistics words as they were) when a slot repeats.
    DirectoryRead readDirectory(std::span<const std::uint8_t> bytes);

    // The entries of the first directory in the bytes, as far as its count and the bytes go,
    // repeated slots included: what a damaged file still says of its arrangement. Empty when
    // there is no directory or its header is cut.
    static std::vector<PresetEntry> readEntriesLeniently(std::span<const std::uint8_t> bytes);

    // The 10 bytes that encode one entry in a directory.
    static void encodeEntry(const PresetEntry& entry, std::span<std::uint8_t, entrySize> out);
    static PresetEntry decodeEntry(std::span<const std::uint8_t, entrySize> in);

    friend bool operator==(const Presets&, const Presets&) = default;
};

} // namespace tesseler
