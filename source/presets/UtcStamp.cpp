// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/UtcStamp.h"

#include <cstdio>

namespace tesseler {

// Formats a UTC time as a fixed-width stamp whose text order is also time order for four-digit
// years: 5 March 2026, 07:08:09 gives "20260305-070809".
std::string utcStamp(std::chrono::sys_seconds moment) {
    using namespace std::chrono;
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    // floor rounds down even before 1970, so the time of day is never negative.
    const hh_mm_ss time{moment - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Drops fractions of a second from the current time.
std::string utcStamp() {
    return utcStamp(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

} // namespace tesseler
