#include "firmware/KeyboardLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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

std::filesystem::path KeyboardLock::folder(const std::filesystem::path& fallback) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute())
        return std::filesystem::path(runtime) / "preset-tesseler";
    return fallback;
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
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::system_error(error, "cannot make the lock folder " + folder.string());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    const auto path = filePath(folder, name);
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        throw lastError("cannot open the lock file " + path.string());
    KeyboardLock lock{descriptor};
    auto request = wholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_OFD_SETLK, &request) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return std::nullopt;
        throw lastError("cannot lock " + path.string());
    }
    return lock;
}

bool KeyboardLock::isHeld(const std::filesystem::path& folder, std::string_view name) {
    const auto path = filePath(folder, name);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false; // never taken
    auto probe = wholeFile(F_WRLCK);
    const bool held = ::fcntl(descriptor, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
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
