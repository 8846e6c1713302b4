// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "history/KeyboardRecord.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// The history file: one UTF-8 JSON document,
//
//   {"format": "Preset Tesseler keyboard history", "version": 1,
//    "keyboards": [{"name": "Bench Keys", "downloads": [
//        {"when": "2026-12-18T04:51:02Z", "model": 2, "outcome": "failed", "frames": 896,
//         "frames_accepted": 2, "status": 36, "reason": "ERR_VERIFY",
//         "file": "/home/me/live.tessel", "slots": [[7, 0, 401780, 352], ...]}]}]}
//
// keyboards most recently downloaded to first, each keyboard's downloads oldest first; "status"
// only when the keyboard refused a frame, "file" only when there was one; a slot is [bank,
// program, offset, size] in directory order. A reader takes members it does not know as they
// come (a later version may add some) and refuses a version above its own.
class HistoryFormat {
public:
    static constexpr int version = 1;
    static constexpr const char* formatName = "Preset Tesseler keyboard history";

    // The document is no history of ours, or damaged: what is wrong.
    class Damaged : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Written by a later version, whose history this one must not overwrite.
    class Newer : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static std::string encode(const std::vector<KeyboardRecord>& keyboards);
    static std::vector<KeyboardRecord> decode(std::string_view text);
};

} // namespace tesseler
