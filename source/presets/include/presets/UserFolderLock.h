// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <filesystem>
#include <memory>

namespace tesseler {

// One writer at a time on a user folder: an advisory lock on a file in it, taken by every
// read-modify-write of the user package file, by the window and the command alike, so that two
// of them never interleave and a reader never meets a file half-replaced by its own cleanup.
// Held for milliseconds at a time; released by the destructor, or by the system when the process
// ends, however it ends.
//
// Threads: a lock object belongs to the thread that took it (the store's).
class UserFolderLock {
public:
    static constexpr const char* fileName = "modified.bin.lock";

    // Waits until no other holder has the lock of `folder` (made when missing), then holds it;
    // another lock file in the folder serialises the writers of another file there. Throws
    // FileError when the lock file cannot be made or locked.
    static std::unique_ptr<UserFolderLock> take(const std::filesystem::path& folder,
                                                const char* lockFile = fileName);

    UserFolderLock(const UserFolderLock&) = delete;
    UserFolderLock& operator=(const UserFolderLock&) = delete;
    ~UserFolderLock();

private:
    explicit UserFolderLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

} // namespace tesseler
