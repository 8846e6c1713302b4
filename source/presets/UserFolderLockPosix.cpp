// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/FileError.h"
#include "presets/UserFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tesseler {

namespace {

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

} // namespace

std::unique_ptr<UserFolderLock> UserFolderLock::take(const std::filesystem::path& folder,
                                                     const char* lockFile) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / lockFile;
    if (error) {
        throw FileError(path, UserText(translatable("tesseler::UserFolderLock",
                                                    "cannot make the folder for the lock: %1"),
                                       {UserText::plain(error.message())}));
    }
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) {
        // A folder that may only be read still serialises its readers with its writers.
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        throw FileError(path, UserText(translatable("tesseler::UserFolderLock",
                                                    "cannot open the lock file: %1"),
                                       {UserText::plain(errnoText(errno))}));
    }
    std::unique_ptr<UserFolderLock> lock(new UserFolderLock(descriptor));
    // flock locks belong to the open file description, so two stores in one process exclude
    // each other as two processes do.
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw FileError(path,
                            UserText(translatable("tesseler::UserFolderLock", "cannot lock: %1"),
                                     {UserText::plain(errnoText(errno))}));
        }
    }
    return lock;
}

UserFolderLock::~UserFolderLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_); // releases the lock
    }
}

} // namespace tesseler
