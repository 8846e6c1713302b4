// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tesseler {

// One download per keyboard: an advisory lock on a file named after the keyboard, held from the
// check that the keyboard is still the chosen one until its ports are closed. Other processes
// (a second `tesseler download`, a window) see it held and neither download to that keyboard nor
// ask it for its identity meanwhile. Released by the destructor, or by the system when the
// process ends, however it ends.
//
// Every process of a user must find the same lock for a keyboard, whatever its environment or
// user folder, so the locks live in one private folder per user on the machine (see folder()).
// The folder and the one beneath it that holds the locks are made with mode 0700 and used only
// when they are folders (not links), owned by the user, that no one else may enter.
//
// Threads: a lock object may be moved to another thread; the static operations are safe on any.
class KeyboardLock {
public:
    // "/tmp/preset-tesseler-UID": the system's temporary folder by its fixed name (never
    // $TMPDIR or $XDG_RUNTIME_DIR, which differ between processes of one user), UID the
    // effective user's number.
    static std::filesystem::path folder();

    // Takes the lock of the keyboard `name` in `folder` (made when missing, as is its parent);
    // nothing when another holder has it. Throws std::system_error when the lock file cannot be
    // made or locked, or when `folder` or its parent is not a private folder of the user's (a
    // link, another user's, open to others), naming it and what is wrong.
    static std::optional<KeyboardLock> tryTake(const std::filesystem::path& folder,
                                               std::string_view name);
    // Whether someone holds the lock of `name`, without taking it. False when it cannot be told
    // (never taken, or the folders fail the checks above).
    static bool isHeld(const std::filesystem::path& folder, std::string_view name);

    // The lock file's path: the name with every byte outside [A-Za-z0-9._-] written as %XX, so
    // that no device name can reach outside the folder.
    static std::filesystem::path filePath(const std::filesystem::path& folder,
                                          std::string_view name);

    KeyboardLock(KeyboardLock&& other) noexcept;
    KeyboardLock& operator=(KeyboardLock&& other) noexcept;
    KeyboardLock(const KeyboardLock&) = delete;
    KeyboardLock& operator=(const KeyboardLock&) = delete;
    ~KeyboardLock();

private:
    explicit KeyboardLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

} // namespace tesseler
