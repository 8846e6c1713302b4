// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesseler {

class PresetStore;

// An arrangement as a list of its slots in display order, each with the factory's view of it:
// what `tesseler list` prints in every format and what the bank chart draws.
class ArrangementListing {
public:
    struct FactorySlot {
        std::int32_t bank = -1;
        std::int32_t program = -1;
        friend bool operator==(const FactorySlot&, const FactorySlot&) = default;
    };

    struct Slot {
        std::int32_t bank = -1;
        std::int32_t program = -1;
        std::string name; // the catalogue's 8-bit name of the program the slot holds; may be empty
        // Where the factory arrangement keeps the program the slot holds; none for data that is
        // no factory program.
        std::optional<FactorySlot> factorySlot;
        // The slot holds another program than in the factory arrangement.
        bool changed = false;
        std::string factoryName; // the name of the program the factory has in this slot
    };

    // The slots of `arrangement`, compared with the store's factory arrangement.
    static std::vector<Slot> of(const PresetStore& store, const Presets& arrangement);
    static std::size_t changedCount(const std::vector<Slot>& slots);

    // "Keys Bank", "GM Bank", "GM Drums" for banks 7, 0 and 128; empty for any other bank.
    static std::string bankName(std::int32_t bank);
    // "Bank 7 / Keys Bank", or "Bank 5" for a bank without a name.
    static std::string bankTitle(std::int32_t bank);
    // "007:012": the slot as the trees and `tesseler list` show it.
    static std::string slotText(std::int32_t bank, std::int32_t program);
};

} // namespace tesseler
