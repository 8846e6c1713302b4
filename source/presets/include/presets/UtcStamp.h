// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <string>

namespace tesseler {

// A moment as the names of files set aside carry it: "20261218-045102", UTC, to the second, so
// that the names sort by time.
std::string utcStamp(std::chrono::sys_seconds moment);
// The present moment so.
std::string utcStamp();

} // namespace tesseler
