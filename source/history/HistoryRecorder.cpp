// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/HistoryRecorder.h"

#include "history/KeyboardHistory.h"

#include <chrono>

namespace tesseler {

// Holds the folder, slots and file name fixed at construction until a download ends, then joins
// them with the device and outcome into one entry, has KeyboardHistory record it and keeps the
// result in recorded_ and problem_.
HistoryRecorder::HistoryRecorder(std::filesystem::path folder, std::vector<PresetEntry> slots,
                                 std::string file)
    : folder_(std::move(folder)), slots_(std::move(slots)), file_(std::move(file)) {}

void HistoryRecorder::downloadEnded(const DownloadDevice& device, const DownloadOutcome& outcome) {
    HistoryEntry entry;
    // Cut to whole seconds because the stored time has no fraction.
    entry.when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    entry.keyboard = device.name;
    entry.model = device.model;
    entry.outcome = outcome;
    entry.file = file_;
    entry.slots = slots_;
    auto result = KeyboardHistory(folder_).record(entry);
    recorded_ = result.recorded;
    problem_ = std::move(result.problem);
}

} // namespace tesseler
