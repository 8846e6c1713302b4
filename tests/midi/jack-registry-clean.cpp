// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Frees the entries of JACK servers that no longer run from JACK's shared registry of servers.
//
//   tesseler-jack-registry-clean [REGISTRY]      (default /dev/shm/jack-shm-registry)
//
// jackd keeps at most eight servers in that registry. A server that is killed leaves its entry
// behind, and jackd reclaims an entry only for a server of the same name, so once eight are
// taken every new server fails with "Too many servers already active". This clears the entries
// whose process is gone, under the registry's lock, as jackd does for its own name.
// Exit status: 0 when a server can register, 3 when all entries belong to running servers, 1
// when the registry cannot be read or has a layout this does not know (it is then left alone).
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// jackd2's registry header (common/shm.h), POSIX shared memory build.
constexpr std::uint32_t registryMagic = 0x4a41434b; // "JACK"
constexpr std::int32_t posixShm = 1;
constexpr int maxServers = 8;
constexpr int serverNameSize = 256;
constexpr key_t registryLockKey = 0x282929;

struct ServerEntry {
    pid_t pid;
    char name[serverNameSize + 1];
};

struct RegistryHeader {
    std::uint32_t magic;
    std::uint16_t protocol;
    std::int32_t type;
    std::int32_t size;
    std::int32_t headerLength;
    std::int32_t entryLength;
    ServerEntry servers[maxServers];
};

// The registry's lock: a System V semaphore, taken with SEM_UNDO so that a process that dies
// holding it gives it back. Absent when no server ever ran.
class RegistryLock {
public:
    RegistryLock() : id_(semget(registryLockKey, 0, 0)) {
        if (id_ != -1 && !change(-1))
            id_ = -1;
    }
    ~RegistryLock() {
        if (id_ != -1)
            change(1);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    bool change(short by) {
        sembuf operation{0, by, SEM_UNDO};
        return semop(id_, &operation, 1) == 0;
    }
    int id_;
};

class Mapping {
public:
    Mapping(int fd, std::size_t size)
        : size_(size), data_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) {}
    ~Mapping() {
        if (data_ != MAP_FAILED)
            munmap(data_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void* data() const { return data_ == MAP_FAILED ? nullptr : data_; }

private:
    std::size_t size_;
    void* data_;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool processGone(pid_t pid) {
    return kill(pid, 0) == -1 && errno == ESRCH;
}

std::string nameOf(const ServerEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

} // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/dev/shm/jack-shm-registry";
    const FileDescriptor file{open(path, O_RDWR)};
    if (file.get() < 0) {
        if (errno == ENOENT)
            return 0; // no server ever ran: every entry is free
        std::fprintf(stderr, "cannot open JACK's registry %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 ||
        static_cast<std::size_t>(status.st_size) < sizeof(RegistryHeader)) {
        std::fprintf(stderr, "JACK's registry %s is too short; left alone\n", path);
        return 1;
    }
    const RegistryLock lock;
    const Mapping mapping{file.get(), static_cast<std::size_t>(status.st_size)};
    auto* header = static_cast<RegistryHeader*>(mapping.data());
    if (header == nullptr) {
        std::fprintf(stderr, "cannot map JACK's registry %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    if (header->magic != registryMagic || header->type != posixShm ||
        header->size != status.st_size ||
        header->headerLength != static_cast<std::int32_t>(sizeof(RegistryHeader))) {
        std::fprintf(stderr, "JACK's registry %s has a layout this does not know; left alone\n",
                     path);
        return 1;
    }
    int free = 0;
    for (auto& entry : header->servers) {
        if (entry.pid != 0 && processGone(entry.pid)) {
            std::printf("cleared the entry of server %s (process %d, no longer running)\n",
                        nameOf(entry).c_str(), static_cast<int>(entry.pid));
            std::memset(&entry, 0, sizeof entry);
        }
        if (entry.pid == 0)
            ++free;
    }
    if (free > 0)
        return 0;
    std::fprintf(stderr,
                 "JACK's registry holds %d servers, its most, and all of them run; a new server "
                 "cannot start until one stops:\n",
                 maxServers);
    for (const auto& entry : header->servers)
        std::fprintf(stderr, "  %s (process %d)\n", nameOf(entry).c_str(),
                     static_cast<int>(entry.pid));
    return 3;
}
