// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>

namespace tesseler {

// How far a download is: image bytes in all, bytes accepted so far, and the result. Owned by the
// download worker; the window's display operations read it during their calls.
struct DownloadStatus {
    std::int32_t total = 0;
    std::int32_t current = 0;
    bool ok = false;
};

} // namespace tesseler
