#include "FileBytes.h"

#include "presets/FileError.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesseler {

namespace {

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

std::filesystem::path partialPath(const std::filesystem::path& path) {
    std::filesystem::path partial = path;
    partial += ".partial";
    return partial;
}

#ifndef _WIN32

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

#endif

} // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    try {
        return readFileBytesOrThrow(path);
    } catch (const FileError&) {
        return {};
    }
}

#ifndef _WIN32

std::vector<std::uint8_t> readFileBytesOrThrow(const std::filesystem::path& path) {
    Descriptor fd(openRetrying(path.c_str(), O_RDONLY));
    if (!fd.valid()) {
        throw FileError(path, "cannot open: " + errnoText(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError(path, "cannot read: " + errnoText(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError(path, "cannot read: " + errnoText(EISDIR));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(path, "cannot read: " + errnoText(errno));
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path partial = partialPath(path);
    Descriptor fd(openRetrying(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!fd.valid()) {
        throw FileError(path, "cannot create: " + errnoText(errno));
    }
    auto fail = [&](const std::string& what, int error) {
        fd.close();
        ::unlink(partial.c_str());
        throw FileError(path, what + ": " + errnoText(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd.get()) != 0) {
        fail("cannot flush to disk", errno);
    }
    if (const int error = fd.close(); error != 0) {
        ::unlink(partial.c_str());
        throw FileError(path, "cannot write: " + errnoText(error));
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        throw FileError(path, "cannot replace: " + errnoText(error));
    }
    syncFolderOf(path);
}

#else

std::vector<std::uint8_t> readFileBytesOrThrow(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FileError(path, "cannot open");
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw FileError(path, "cannot read");
    }
    return bytes;
}

void replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path partial = partialPath(path);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw FileError(path, "cannot write " + partial.filename().string());
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error); // MoveFileExW with MOVEFILE_REPLACE_EXISTING
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw FileError(path, "cannot replace: " + error.message());
    }
}

#endif

} // namespace tesseler
