// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace tesseler {

// The whole file's bytes, untranslated; empty when it cannot be opened or is empty.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// The file's bytes, at most maxBytes of them; throws FileError with the cause when it cannot be
// opened or read, or is not a regular file (a named pipe, a device, a folder), which is never
// waited on.
std::vector<std::uint8_t>
readFileBytesOrThrow(const std::filesystem::path& path,
                     std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Puts the bytes into the file so that a crash at any moment leaves either the old file or the
// new one: writes a complete file under a new, unique name beside it, flushes it to disk and
// renames it over the old one. A symbolic link is followed: its target is replaced and the link
// stays. The new file keeps the old one's permissions. Refuses, with nothing written, anything
// that is not a regular file or a new name, and a file the user may not write. Throws FileError
// (cause and file name); the old file is then untouched.
void replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes the files that replaceFileContents of `name` in `folder` left behind when its process
// was killed, and the one older versions used. Only safe while no one else can be writing that
// file (under the user folder's lock).
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view name);

} // namespace tesseler
