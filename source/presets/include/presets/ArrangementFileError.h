// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/FileError.h"

namespace tesseler {

// An arrangement file that could not be created, opened, read or written.
class ArrangementFileError : public FileError {
public:
    using FileError::FileError;

    // A file whose content is refused whole: the message is the sentence given.
    static ArrangementFileError refused(std::filesystem::path file, const UserText& message) {
        return ArrangementFileError(std::move(file), message, message);
    }

private:
    ArrangementFileError(std::filesystem::path file, UserText cause, UserText message)
        : FileError(std::move(file), std::move(cause), std::move(message)) {}
};

} // namespace tesseler
