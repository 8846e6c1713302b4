// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace tesseler {

// A user package file that could not be used, moved aside and replaced by a fresh copy of the
// factory package that carries over the user's slots that still name factory programs.
struct UserPackageReplacement {
    enum class Reason {
        RepeatedSlot,       // its directory names a slot twice
        TruncatedDirectory, // its directory runs past the end of the file
        NoDirectory,        // no directory at all (an empty file included)
        Unreadable,         // it exists but cannot be read
        WrongLength,        // cut or extended: not as long as the factory package
        HeaderChanged,      // the package header (magic, base address, reserved bytes) differs
        ProgramDataChanged, // a byte outside the directory's entries differs from the factory's
        SlotChanged,        // an entry names another slot than the factory entry at its place
        UnknownProgram,     // an entry's offset and size are no factory program's
        Unchecked,          // the program's own factory package is unusable, so nothing to check
    };

    Reason reason = Reason::NoDirectory;
    UserText detail = UserText::plain({}); // e.g. the slot that repeats
    std::filesystem::path original;        // the user package file
    std::filesystem::path movedTo; // where the bad file now is; empty when it could not be moved
    bool replaced = false;         // false: moving or replacing failed, see failure
    UserText failure = UserText::plain({});
    std::size_t carriedOver = 0; // slots of the old arrangement kept in the fresh copy
    std::size_t slots = 0;       // slots of the factory arrangement

    // Short name of the reason, also used in the moved file's name.
    static const char* reasonName(Reason reason);
    // A few sentences for the user: what was wrong, where the file went, how many slots were
    // carried over and what to do.
    std::string describe() const;
    UserText text() const;
};

} // namespace tesseler
