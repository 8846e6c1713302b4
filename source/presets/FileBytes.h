#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tesseler {

// The whole file's bytes, untranslated; empty when it cannot be opened or is empty.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// The whole file's bytes; throws FileError with the cause when it cannot be opened or read.
std::vector<std::uint8_t> readFileBytesOrThrow(const std::filesystem::path& path);

// Puts the bytes into the file so that a crash at any moment leaves either the old file or the
// new one: writes a complete file beside it, flushes it to disk and renames it over the old one.
// Throws FileError (cause and file name); the old file is then untouched.
void replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace tesseler
