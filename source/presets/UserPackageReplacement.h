#pragma once

#include <filesystem>
#include <string>

namespace tesseler {

// A user package file that could not be used, moved aside and replaced by a fresh copy of the
// factory package.
struct UserPackageReplacement {
    enum class Reason {
        RepeatedSlot,       // its directory names a slot twice
        TruncatedDirectory, // its directory runs past the end of the file
        NoDirectory,        // no directory at all (an empty file included)
        Unreadable,         // it exists but cannot be read
    };

    Reason reason = Reason::NoDirectory;
    std::string detail;             // e.g. the slot that repeats
    std::filesystem::path original; // the user package file
    std::filesystem::path movedTo;  // where the bad file now is; empty when it could not be moved
    bool replaced = false;          // false: moving or replacing failed, see failure
    std::string failure;

    // Short name of the reason, also used in the moved file's name.
    static const char* reasonName(Reason reason);
    // One or two sentences for the user.
    std::string describe() const;
};

} // namespace tesseler
