// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadRecorder.h"
#include "presets/PresetEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tesseler {

// Records one download in the keyboard history of a user folder: made, with what is sent, by the
// preparation every download goes through, and handed to the engine for that download.
//
// Threads: downloadEnded runs on the download's thread; problem() is read by that thread after
// the download, or by another once the download has ended.
class HistoryRecorder final : public DownloadRecorder {
public:
    // `slots`: the arrangement sent; `file`: the arrangement file it came from, empty for none.
    HistoryRecorder(std::filesystem::path folder, std::vector<PresetEntry> slots,
                    std::string file = {});

    void downloadEnded(const DownloadDevice& device, const DownloadOutcome& outcome) override;

    // Whether the download was recorded.
    bool recorded() const { return recorded_; }
    // What went wrong with the history, for the user; the download itself is not affected.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::filesystem::path folder_;
    std::vector<PresetEntry> slots_;
    std::string file_;
    bool recorded_ = false;
    std::optional<std::string> problem_;
};

} // namespace tesseler
