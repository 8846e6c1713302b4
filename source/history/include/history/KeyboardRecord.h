// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "history/HistoryEntry.h"

#include <string>
#include <vector>

namespace tesseler {

// The downloads to one keyboard that the history keeps, oldest first.
struct KeyboardRecord {
    std::string name;
    std::vector<HistoryEntry> downloads; // never empty once read or recorded

    const HistoryEntry& last() const { return downloads.back(); }
    // The last download did not complete, so the keyboard holds a half-written image until a
    // complete one follows.
    bool halfWritten() const { return !downloads.empty() && last().outcome.halfWritten(); }

    friend bool operator==(const KeyboardRecord&, const KeyboardRecord&) = default;
};

} // namespace tesseler
