// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/ArrangementDiff.h"

#include <map>
#include <tuple>

namespace tesseler {

namespace {

// The trees' order: banks 7 and 0 lead.
auto displayKey(std::int32_t bank, std::int32_t program) {
    const int rank = bank == 7 ? 0 : bank == 0 ? 1 : 2;
    return std::tuple{rank, bank, program};
}

} // namespace

std::vector<ArrangementDiff::Difference>
ArrangementDiff::between(const std::vector<PresetEntry>& a, const std::vector<PresetEntry>& b) {
    std::map<std::tuple<int, std::int32_t, std::int32_t>, Difference> slots;
    const auto slotOf = [&](const PresetEntry& entry) -> Difference& {
        Difference& slot = slots[displayKey(entry.bank, entry.program)];
        slot.bank = entry.bank;
        slot.program = entry.program;
        return slot;
    };
    // A slot named twice keeps its first entry, as a lookup by slot would.
    for (const PresetEntry& entry : a) {
        Difference& slot = slotOf(entry);
        if (!slot.a)
            slot.a = entry;
    }
    for (const PresetEntry& entry : b) {
        Difference& slot = slotOf(entry);
        if (!slot.b)
            slot.b = entry;
    }
    std::vector<Difference> differences;
    for (auto& [key, slot] : slots) {
        const bool same =
            slot.a && slot.b && slot.a->offset == slot.b->offset && slot.a->size == slot.b->size;
        if (!same)
            differences.push_back(slot);
    }
    return differences;
}

} // namespace tesseler
