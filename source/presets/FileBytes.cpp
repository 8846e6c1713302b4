// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/FileBytes.h"

#include "presets/FileError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tesseler {

namespace {

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

// The temporary file's name: "<name>.<six characters>.partial". Before unique names, the one
// temporary file of a name was "<name>.partial".
constexpr std::string_view partialSuffix = ".partial";
constexpr std::size_t uniqueLength = 6;
constexpr std::string_view uniqueAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTemporaryOf(std::string_view file, std::string_view name) {
    if (file.size() < name.size() + partialSuffix.size() || !file.starts_with(name) ||
        !file.ends_with(partialSuffix)) {
        return false;
    }
    const std::string_view middle =
        file.substr(name.size(), file.size() - name.size() - partialSuffix.size());
    if (middle.empty()) {
        return true; // the older fixed name
    }
    return middle.size() == uniqueLength + 1 && middle.front() == '.' &&
           middle.substr(1).find_first_not_of(uniqueAlphabet) == std::string_view::npos;
}

// Owns one POSIX file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that the caller sees a failing close; returns errno or 0.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    Descriptor fd(openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.valid()) {
        ::fsync(fd.get()); // best effort: the rename itself has already happened
    }
}

// Why a file that is not a regular file cannot be read or written, in words.
UserText notRegular(mode_t mode) {
    if (S_ISDIR(mode)) {
        return UserText(translatable("tesseler::FileBytes", "it is a folder, not a regular file"));
    }
    if (S_ISFIFO(mode)) {
        return UserText(
            translatable("tesseler::FileBytes", "it is a named pipe, not a regular file"));
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return UserText(translatable("tesseler::FileBytes", "it is a device, not a regular file"));
    }
    if (S_ISSOCK(mode)) {
        return UserText(translatable("tesseler::FileBytes", "it is a socket, not a regular file"));
    }
    return UserText(translatable("tesseler::FileBytes", "it is not a regular file"));
}

// "cannot write: REASON" and the like: the step that failed, and why.
UserText failed(UserText::Source step, UserText reason) {
    return UserText(step, {std::move(reason)});
}

UserText failed(UserText::Source step, const std::string& reason) {
    return failed(step, UserText::plain(reason));
}

constexpr UserText::Source cannotWrite = translatable("tesseler::FileBytes", "cannot write: %1");
constexpr UserText::Source cannotRead = translatable("tesseler::FileBytes", "cannot read: %1");

// Where a write to `path` lands: the path itself, or the end of its chain of symbolic links.
// `existing` is filled when something is there.
std::filesystem::path writeTarget(const std::filesystem::path& path,
                                  std::optional<struct stat>& existing) {
    std::filesystem::path target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                existing.reset();
                return target; // a new name
            }
            throw FileError(path, failed(cannotWrite, errnoText(errno)));
        }
        if (!S_ISLNK(info.st_mode)) {
            existing = info;
            return target;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) {
            throw FileError(path, failed(cannotWrite, error.message()));
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    throw FileError(path, failed(cannotWrite, errnoText(ELOOP)));
}

// Makes a new file beside `target` under a name no one else has (O_EXCL, as mkstemp does), so
// that two writers never share one and a link planted at a guessed name is never followed.
// Returns the open descriptor (or -1 with errno set) and the name.
std::pair<int, std::filesystem::path> createTemporaryBeside(const std::filesystem::path& target,
                                                            mode_t mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, uniqueAlphabet.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string unique(uniqueLength, ' ');
        for (char& c : unique) {
            c = uniqueAlphabet[pick(random)];
        }
        std::filesystem::path partial = target;
        partial += "." + unique + std::string(partialSuffix);
        const int fd =
            openRetrying(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) {
            return {fd, partial};
        }
    }
    return {-1, {}};
}

} // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    try {
        return readFileBytesOrThrow(path);
    } catch (const FileError&) {
        return {};
    }
}

std::vector<std::uint8_t> readFileBytesOrThrow(const std::filesystem::path& path,
                                               std::size_t maxBytes) {
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    Descriptor fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.valid()) {
        throw FileError(
            path, failed(translatable("tesseler::FileBytes", "cannot open: %1"), errnoText(errno)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError(path, failed(cannotRead, errnoText(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(path, failed(cannotRead, notRegular(info.st_mode)));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), maxBytes));
    std::uint8_t buffer[65536];
    while (bytes.size() < maxBytes) {
        const ssize_t got =
            ::read(fd.get(), buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(path, failed(cannotRead, errnoText(errno)));
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::optional<struct stat> existing;
    const std::filesystem::path target = writeTarget(path, existing);
    if (existing && !S_ISREG(existing->st_mode)) {
        throw FileError(path, failed(translatable("tesseler::FileBytes",
                                                  "cannot write: %1; nothing was written"),
                                     notRegular(existing->st_mode)));
    }
    // Replacing needs only the folder's permission; the file's own is what the user set.
    if (existing && ::access(target.c_str(), W_OK) != 0) {
        throw FileError(path, failed(cannotWrite, errnoText(errno)));
    }
    // A new file gets the umask's mode (as with open), a replacement the old file's.
    const auto created = createTemporaryBeside(target, 0666);
    Descriptor fd(created.first);
    const std::filesystem::path& partial = created.second;
    if (!fd.valid()) {
        throw FileError(
            path, failed(translatable("tesseler::FileBytes", "cannot create a file beside it: %1"),
                         errnoText(errno)));
    }
    auto fail = [&](UserText::Source step, int error) {
        fd.close();
        ::unlink(partial.c_str());
        throw FileError(path, failed(step, errnoText(error)));
    };
    if (existing && ::fchmod(fd.get(), existing->st_mode & 07777) != 0) {
        fail(translatable("tesseler::FileBytes", "cannot keep its permissions: %1"), errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(cannotWrite, errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd.get()) != 0) {
        fail(translatable("tesseler::FileBytes", "cannot flush to disk: %1"), errno);
    }
    if (const int error = fd.close(); error != 0) {
        ::unlink(partial.c_str());
        throw FileError(path, failed(cannotWrite, errnoText(error)));
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        throw FileError(path, failed(translatable("tesseler::FileBytes", "cannot replace: %1"),
                                     errnoText(error)));
    }
    syncFolderOf(target);
}

void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view name) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (!isTemporaryOf(file, name)) {
            continue;
        }
        struct stat info {};
        // A folder of that name is not one of ours; a link is removed, never followed.
        if (::lstat(it->path().c_str(), &info) == 0 &&
            (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
            ::unlink(it->path().c_str());
        }
    }
}

} // namespace tesseler
