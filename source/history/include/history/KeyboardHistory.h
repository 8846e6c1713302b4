// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "history/HistoryEntry.h"
#include "history/KeyboardRecord.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// What each keyboard was last sent: the downloads that sent their first frame, per keyboard, in
// the file `fileName` of the user folder (HistoryFormat). The keyboard cannot be asked which
// arrangement it plays, so this is the only place that knows.
//
// Bounded: the last downloadsKept downloads of each keyboard, and the keyboardsKept keyboards
// downloaded to most recently. Every read and write holds a lock file of its own in the folder, so
// that windows and commands take turns; the file is replaced whole (replaceFileContents), never
// left half-written. A damaged file is moved aside (its name says when and why) and a new one
// begun; one written by a later version is left alone and not written.
//
// Threads: an object is used by one thread at a time; separate objects on one folder, in one
// process or several, exclude each other through the lock.
class KeyboardHistory {
public:
    static constexpr const char* fileName = "keyboard-history.json";
    static constexpr const char* lockFileName = "keyboard-history.json.lock";
    static constexpr std::size_t downloadsKept = 20;
    static constexpr std::size_t keyboardsKept = 32;
    // A history of keyboardsKept × downloadsKept downloads is some 3 MB; anything much larger is
    // not ours.
    static constexpr std::size_t largestFile = std::size_t{16} * 1024 * 1024;

    struct Contents {
        // Most recently downloaded to first.
        std::vector<KeyboardRecord> keyboards;
        // What went wrong with the file (set aside, unreadable, a later version's), for the user.
        std::optional<std::string> problem;

        // The keyboard of that name (compared as the file keeps names), or null.
        const KeyboardRecord* find(std::string_view name) const;
    };

    explicit KeyboardHistory(std::filesystem::path folder);

    Contents read() const;
    struct Recorded {
        bool recorded = false;
        // What went wrong, for the user; nothing else is harmed.
        std::optional<std::string> problem;
    };
    // Adds the download to its keyboard's history. Throws nothing but std::bad_alloc.
    Recorded record(const HistoryEntry& entry) const;

    std::filesystem::path path() const { return folder_ / fileName; }

private:
    enum class Readable { yes, setAside, no };
    // Reads under the caller's lock; a damaged file is set aside.
    Readable load(Contents& contents) const;

    std::filesystem::path folder_;
};

} // namespace tesseler
