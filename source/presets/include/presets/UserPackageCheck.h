// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/PresetEntry.h"
#include "presets/Presets.h"
#include "presets/UserPackageReplacement.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tesseler {

// What a user package file may hold: the factory package byte for byte, except the directory's
// entries, where every entry keeps the factory entry's slot and names a factory program (a
// factory entry's offset and size). Anything else would send the keyboard firmware that is not
// its factory firmware, or a cut or overlong image.
//
// Pure: reads and writes no file. It keeps a view of the factory package, which must outlive it,
// and a copy of the factory arrangement. Used by one thread at a time.
class UserPackageCheck {
public:
    // What is wrong with the bytes.
    struct Finding {
        UserPackageReplacement::Reason reason;
        UserText detail = UserText::plain({}); // where or what, e.g. "1024 bytes longer than ..."
    };

    // The factory arrangement with the slots of another arrangement that still name factory
    // programs.
    struct CarriedOver {
        Presets arrangement;
        std::size_t slots = 0; // how many of its slots came from the other arrangement
    };

    // factory: the directory read from factoryPackage.
    UserPackageCheck(std::span<const std::uint8_t> factoryPackage, Presets factory);

    // Nothing when the bytes are a valid user package; otherwise the first fault found, the
    // directory's own faults (none, truncated, a repeated slot) before the others.
    std::optional<Finding> check(std::span<const std::uint8_t> bytes) const;

    // For each factory slot, the first of the entries with that slot, where its offset and size
    // are a factory program's; the factory entry otherwise.
    CarriedOver carryOver(std::span<const PresetEntry> entries) const;

    // The factory package with the entries of the arrangement (the factory's slots, in its order)
    // in its directory.
    std::vector<std::uint8_t> packageWith(const Presets& arrangement) const;

private:
    bool namesFactoryProgram(const PresetEntry& entry) const;
    std::optional<Finding> checkImage(std::span<const std::uint8_t> bytes) const;
    std::optional<Finding> checkEntries(std::span<const std::uint8_t> bytes) const;

    std::span<const std::uint8_t> factoryPackage_;
    Presets factory_;
    std::vector<std::pair<std::int32_t, std::int32_t>> factoryPrograms_; // (offset, size), sorted
};

} // namespace tesseler
