// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadOutcome.h"
#include "presets/PresetEntry.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tesseler {

// One download to one keyboard that sent its first frame: when, to which keyboard, what it sent
// and how it ended.
struct HistoryEntry {
    std::chrono::sys_seconds when{};
    std::string keyboard; // the device name the keyboard was listed under
    std::int32_t model = 0;
    DownloadOutcome outcome;
    // The arrangement file the arrangement came from; empty when there was none.
    std::string file;
    // The slots sent, in directory order.
    std::vector<PresetEntry> slots;

    // What the user must do while the keyboard holds a download that did not complete.
    static constexpr const char* halfWrittenText =
        "half-written: power off and on and download again";

    // "complete", "failed at frame 3 of 896 (ERR_VERIFY, status 0x24)", "failed at frame 5 of
    // 896 (No reply)", "stopped by the user after 12 of 896 frames".
    std::string outcomeText() const;
    // "complete", "failed", "stopped": the outcome's name in the file, CSV and JSON.
    static const char* endingName(DownloadOutcome::Ending ending);
    // "2026-12-18T04:51:02Z"
    std::string utcText() const;
    // "2026-12-18 05:51:02" in the local time zone.
    std::string localText() const;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

} // namespace tesseler
