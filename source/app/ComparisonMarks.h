// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <QBrush>
#include <QCoreApplication>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tesseler {

// An arrangement the user's is compared with (an arrangement file's slots, what a keyboard last
// received), and the marks it gives the slots that play another program there: a mark of its
// own (italic, underlined, a tinted background) and a tooltip line that says what the other has.
//
// Threads: GUI thread only.
class ComparisonMarks {
    Q_DECLARE_TR_FUNCTIONS(tesseler::ComparisonMarks)
public:
    // How a program reads in a tooltip: its label, or its slot alone when it has no name.
    using Labeller = std::function<QString(const PresetEntry&)>;

    // `label` names the other arrangement ("live.tessel", "what Bench Keys last received").
    ComparisonMarks(const std::vector<PresetEntry>& slots, QString label);

    // What the other arrangement has in the entry's slot, when that is not the entry's program:
    // a program, or nothing when it has no such slot.
    std::optional<std::optional<PresetEntry>> difference(const PresetEntry& entry) const;
    bool differs(const PresetEntry& entry) const { return difference(entry).has_value(); }
    // The slots of `presets` that differ.
    int differingCount(const Presets& presets) const;

    // "Differs from live.tessel, which plays 007:011 Pipe Organ here" for a slot that differs;
    // empty for one that does not.
    QString toolTip(const PresetEntry& entry, const Labeller& labelOf) const;
    static QBrush background();
    // A shape as well as a colour: `font` italic and underlined.
    static QFont marked(QFont font);

private:
    // The other arrangement by slot; where it lists a slot twice, the first, as a lookup finds it.
    std::map<std::pair<std::int32_t, std::int32_t>, PresetEntry> slots_;
    QString label_;
};

} // namespace tesseler
