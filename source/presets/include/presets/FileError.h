// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tesseler {

// A file that could not be opened, read or written: what went wrong and with which file.
class FileError : public std::runtime_error {
public:
    FileError(const std::filesystem::path& file, std::string cause);
    FileError(const std::filesystem::path& file, const UserText& cause);

    const std::filesystem::path& file() const { return file_; }
    const std::string& cause() const { return cause_; }
    const UserText& causeText() const { return causeText_; }
    // what(), for the window's translator.
    const UserText& text() const { return text_; }

protected:
    // For a sentence that names the file in its own place.
    FileError(std::filesystem::path file, UserText cause, UserText message);

private:
    std::filesystem::path file_;
    std::string cause_;
    UserText causeText_;
    UserText text_;
};

} // namespace tesseler
