// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ComparisonMarks.h"

#include <QColor>

namespace tesseler {

// Keeps the other arrangement in a map by bank and program and tests entries against it. The count
// and the tooltip both rest on difference, so they agree on what differs.
ComparisonMarks::ComparisonMarks(const std::vector<PresetEntry>& slots, QString label)
    : label_(std::move(label)) {
    for (const PresetEntry& slot : slots) {
        slots_.try_emplace({slot.bank, slot.program}, slot);
    }
}

std::optional<std::optional<PresetEntry>>
ComparisonMarks::difference(const PresetEntry& entry) const {
    const auto other = slots_.find({entry.bank, entry.program});
    if (other == slots_.end()) {
        // The outer optional is filled here and the inner one is empty, so differs() is true. A
        // plain std::nullopt would say the opposite, that the slot does not differ.
        return std::optional<PresetEntry>(); // the other arrangement has no such slot
    }
    if (other->second.offset == entry.offset && other->second.size == entry.size) {
        return std::nullopt;
    }
    return std::optional<PresetEntry>(other->second);
}

int ComparisonMarks::differingCount(const Presets& presets) const {
    int differing = 0;
    for (const PresetEntry& entry : presets.entries) {
        if (differs(entry)) {
            ++differing;
        }
    }
    return differing;
}

QString ComparisonMarks::toolTip(const PresetEntry& entry, const Labeller& labelOf) const {
    const auto difference = this->difference(entry);
    if (!difference) {
        return {};
    }
    // One arg call fills both places, so a "%2" in the label stays as it is.
    return tr("Differs from %1, which plays %2 here")
        .arg(label_, *difference ? labelOf(**difference) : tr("no such slot"));
}

QBrush ComparisonMarks::background() {
    // Translucent, so that the selection and a dark theme show through.
    return QBrush(QColor(255, 176, 0, 96));
}

// Changes only these two properties, so a bold font stays bold.
QFont ComparisonMarks::marked(QFont font) {
    font.setItalic(true);
    font.setUnderline(true);
    return font;
}

} // namespace tesseler
