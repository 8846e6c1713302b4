// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/FileError.h"

namespace tesseler {

namespace {

// Builds an error that carries its cause both alone and behind the file's name, as "FILE: CAUSE",
// each in English and as translatable text. The constructors pass on to the last one, which fills
// the members.
UserText naming(const std::filesystem::path& file, UserText cause) {
    return UserText(translatable("tesseler::FileError", "%1: %2"),
                    {UserText::plain(file.string()), std::move(cause)});
}

} // namespace

FileError::FileError(const std::filesystem::path& file, std::string cause)
    : FileError(file, UserText::plain(std::move(cause))) {}

FileError::FileError(const std::filesystem::path& file, const UserText& cause)
    : FileError(file, cause, naming(file, cause)) {}

// The English strings are taken before the texts are moved from, so the class has to declare
// cause_ ahead of causeText_.
FileError::FileError(std::filesystem::path file, UserText cause, UserText message)
    : std::runtime_error(message.english()), file_(std::move(file)), cause_(cause.english()),
      causeText_(std::move(cause)), text_(std::move(message)) {}

} // namespace tesseler
