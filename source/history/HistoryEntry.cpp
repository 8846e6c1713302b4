// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "history/HistoryEntry.h"

#include <cstdio>
#include <ctime>

namespace tesseler {

// Puts a history entry into words and times. The names from endingName are also the stored form:
// HistoryFormat writes them and matches them again when it reads a file, so changing one makes
// existing histories unreadable. utcText gives the time as it is stored. localText gives it in the
// machine's time zone and falls back to utcText when the conversion fails.
const char* HistoryEntry::endingName(DownloadOutcome::Ending ending) {
    switch (ending) {
    case DownloadOutcome::Ending::complete:
        return "complete";
    case DownloadOutcome::Ending::failed:
        return "failed";
    case DownloadOutcome::Ending::stopped:
        return "stopped";
    }
    return "failed";
}

std::string HistoryEntry::outcomeText() const {
    const std::string of = " of " + std::to_string(outcome.frames);
    switch (outcome.ending) {
    case DownloadOutcome::Ending::complete:
        return "complete";
    case DownloadOutcome::Ending::stopped:
        return "stopped by the user after " + std::to_string(outcome.framesAccepted) + of +
               " frames";
    case DownloadOutcome::Ending::failed:
        break;
    }
    // Reason and status are both optional: status 0x20 alone gives "status 0x20", and after a
    // reason it gives ", status 0x20".
    std::string why = outcome.reason.empty() ? std::string{} : outcome.reason;
    if (outcome.status) {
        char status[8];
        std::snprintf(status, sizeof status, "0x%02X", *outcome.status);
        why += (why.empty() ? "status " : ", status ") + std::string{status};
    }
    // A failed frame number above the total would read as "frame 11 of 10", so that case is worded
    // as a failure after the last frame.
    std::string text = outcome.failedFrame() > outcome.frames
                           ? "failed after the last" + of + " frames"
                           : "failed at frame " + std::to_string(outcome.failedFrame()) + of;
    return why.empty() ? text : text + " (" + why + ")";
}

std::string HistoryEntry::utcText() const {
    using namespace std::chrono;
    // floor, unlike a truncating cast, rounds towards the earlier day, so the time of day stays
    // non-negative even before 1970.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string HistoryEntry::localText() const {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return utcText();
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return utcText();
    return text;
}

} // namespace tesseler
