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
// Threads: a lock object may be moved to another thread; the static operations are safe on any.
class KeyboardLock {
public:
    // Where the locks live: "$XDG_RUNTIME_DIR/preset-tesseler" when that variable names an
    // absolute folder, else `fallback` (the user folder).
    static std::filesystem::path folder(const std::filesystem::path& fallback);

    // Takes the lock of the keyboard `name` in `folder` (made when missing); nothing when another
    // holder has it. Throws std::system_error when the lock file cannot be made or locked.
    static std::optional<KeyboardLock> tryTake(const std::filesystem::path& folder,
                                               std::string_view name);
    // Whether someone holds the lock of `name`, without taking it. False when it cannot be told.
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
