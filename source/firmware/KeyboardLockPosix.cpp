// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/KeyboardLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tesseler {

namespace {

// Open file description locks: owned by the descriptor, not the process, so two holders in one
// process exclude each other too, and F_OFD_GETLK can look without taking.
struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

std::system_error lastError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// Why the open folder `descriptor` is no private folder of this user's; empty when it is one.
std::string unsafeBecause(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return "it cannot be looked at";
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    if (status.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(status.st_uid);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return "others may use it (mode " + std::string(mode) + ")";
    }
    return {};
}

// Opens `name` in the folder `at` (AT_FDCWD: `name` is a path) as a private folder of this
// user's, made with mode 0700 when `make` and missing. A link at `name` is refused, not followed.
// Throws std::system_error naming `shown`; without `make`, a missing folder is -1.
int openPrivateFolder(int at, const std::filesystem::path& name, const std::filesystem::path& shown,
                      bool make) {
    if (make && ::mkdirat(at, name.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw lastError("cannot make the lock folder " + shown.string());
    Descriptor folder{::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.get() < 0) {
        if (!make && errno == ENOENT)
            return -1;
        if (errno == ELOOP || errno == ENOTDIR)
            throw std::system_error(errno, std::generic_category(),
                                    "the lock folder " + shown.string() +
                                        " is a link or not a folder; remove it");
        throw lastError("cannot open the lock folder " + shown.string());
    }
    if (const std::string why = unsafeBecause(folder.get()); !why.empty())
        throw std::system_error(EPERM, std::generic_category(),
                                "the lock folder " + shown.string() + " is not private: " + why +
                                    "; remove it");
    return folder.release();
}

// `folder` opened after its parent, both checked: a folder of this user's that no one else may
// enter cannot have its entries swapped by anyone else. -1 when missing and not `make`.
int openLockFolder(const std::filesystem::path& folder, bool make) {
    const std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    const std::filesystem::path parentPath = absolute.parent_path();
    const Descriptor parent{openPrivateFolder(AT_FDCWD, parentPath, parentPath, make)};
    if (parent.get() < 0)
        return -1;
    return openPrivateFolder(parent.get(), absolute.filename(), absolute, make);
}

// A longer file name than this is shortened to a hash of the name.
constexpr std::size_t longestName = 200;

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

std::filesystem::path KeyboardLock::folder() {
    return std::filesystem::path("/tmp") / ("preset-tesseler-" + std::to_string(::geteuid()));
}

std::filesystem::path KeyboardLock::filePath(const std::filesystem::path& folder,
                                             std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file = "keyboard-";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' ||
                           byte == '-';
        if (plain) {
            file += c;
        } else {
            file += '%';
            file += hex[byte >> 4];
            file += hex[byte & 0x0F];
        }
    }
    if (file.size() > longestName) {
        char digest[17];
        const auto hash = fnv1a(name);
        for (int i = 0; i < 16; ++i)
            digest[i] = hex[(hash >> (60 - 4 * i)) & 0x0F];
        digest[16] = '\0';
        file = file.substr(0, longestName - 17) + "~" + digest;
    }
    return folder / (file + ".lock");
}

std::optional<KeyboardLock> KeyboardLock::tryTake(const std::filesystem::path& folder,
                                                  std::string_view name) {
    const Descriptor at{openLockFolder(folder, true)};
    const auto path = filePath(folder, name);
    const int descriptor = ::openat(at.get(), path.filename().c_str(),
                                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        throw lastError("cannot open the lock file " + path.string());
    KeyboardLock lock{descriptor};
    auto request = wholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_OFD_SETLK, &request) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return std::nullopt;
        throw lastError("cannot lock " + path.string());
    }
    // Fresh times keep a cleaner of old temporary files from removing a lock file in use, which
    // would let the next taker lock a new file of the same name.
    ::futimens(descriptor, nullptr);
    return lock;
}

bool KeyboardLock::isHeld(const std::filesystem::path& folder, std::string_view name) {
    int found = -1;
    try {
        found = openLockFolder(folder, false);
    } catch (const std::system_error&) {
        return false;
    }
    if (found < 0)
        return false; // never taken
    const Descriptor at{found};
    const Descriptor file{::openat(at.get(), filePath(folder, name).filename().c_str(),
                                   O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.get() < 0)
        return false;
    auto probe = wholeFile(F_WRLCK);
    return ::fcntl(file.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

KeyboardLock::KeyboardLock(KeyboardLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

KeyboardLock& KeyboardLock::operator=(KeyboardLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

KeyboardLock::~KeyboardLock() {
    if (descriptor_ >= 0)
        ::close(descriptor_); // closing the descriptor releases its lock
}

} // namespace tesseler
