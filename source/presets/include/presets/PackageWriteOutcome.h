// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <filesystem>
#include <string>

namespace tesseler {

// What PresetStore::writeUserPackage did.
struct PackageWriteOutcome {
    enum class Status {
        Written,
        CannotOpen,                // "cannot open file to write": nothing written
        NotRz4k,                   // "not Rz4k": nothing written
        MismatchingBankStatistics, // "mismatching bank statistics": nothing written
        IoError,                   // reading or replacing the file failed; the old file stays
    };

    Status status = Status::Written;
    std::filesystem::path file;
    UserText cause = UserText::plain({}); // for IoError: what failed

    bool written() const { return status == Status::Written; }
    // One line for the user, naming the file.
    std::string describe() const;
    UserText text() const;
};

} // namespace tesseler
