// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/ArrangementListing.h"

#include "presets/PresetStore.h"

#include <algorithm>
#include <cstdio>

namespace tesseler {

// Turns an arrangement into rows for display, in the order sortedForDisplay gives, by comparing
// each entry with the store's factory presets. An entry is looked up there twice: by offset, to
// learn which slot its program came from, and by its own bank and program, to learn what that slot
// held at first. The other functions count the changed rows and word banks and slots.
std::vector<ArrangementListing::Slot> ArrangementListing::of(const PresetStore& store,
                                                             const Presets& arrangement) {
    const Presets& factory = store.factory();
    std::vector<Slot> slots;
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(arrangement)) {
        Slot slot;
        slot.bank = entry.bank;
        slot.program = entry.program;
        slot.name = store.nameOf(entry.offset);
        if (const PresetEntry source = PresetStore::findByOffset(factory, entry.offset);
            !source.isNotFound()) {
            slot.factorySlot = FactorySlot{source.bank, source.program};
        }
        // For a slot the factory lacks, changed and factoryName keep the defaults of Slot.
        const PresetEntry original = PresetStore::findBySlot(factory, entry.bank, entry.program);
        if (!original.isNotFound()) {
            // An entry with the same offset but another size counts as changed too.
            slot.changed = original.offset != entry.offset || original.size != entry.size;
            slot.factoryName = store.nameOf(original.offset);
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

std::size_t ArrangementListing::changedCount(const std::vector<Slot>& slots) {
    return static_cast<std::size_t>(
        std::count_if(slots.begin(), slots.end(), [](const Slot& slot) { return slot.changed; }));
}

std::string ArrangementListing::bankName(std::int32_t bank) {
    switch (bank) {
    case 0:
        return "GM Bank";
    case 7:
        return "Keys Bank";
    case 128:
        return "GM Drums";
    default:
        return {};
    }
}

// Bank 7 gives "Bank 7 / Keys Bank"; bank 5, which has no name, gives "Bank 5".
std::string ArrangementListing::bankTitle(std::int32_t bank) {
    const std::string name = bankName(bank);
    return "Bank " + std::to_string(bank) + (name.empty() ? "" : " / " + name);
}

// Pads to at least three digits: bank 0, program 5 gives "000:005".
std::string ArrangementListing::slotText(std::int32_t bank, std::int32_t program) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d:%03d", bank, program);
    return text;
}

} // namespace tesseler
