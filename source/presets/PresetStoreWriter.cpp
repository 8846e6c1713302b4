// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/FileBytes.h"
#include "presets/FileError.h"
#include "presets/PresetStore.h"

#include <algorithm>
#include <fstream>
#include <iostream>

namespace tesseler {

namespace {

// Saves the arrangement in memory into the existing user package, changing only the entries of its
// program directory. writeUserPackage takes the folder lock, reads the whole file, checks that the
// directory lies where modified_ expects it with the same count and statistics words, patches the
// entries in the bytes it read and replaces the file with them. A check that fails returns a
// status before anything is written.
void say(const char* message) {
    std::cout << message << '\n' << std::flush;
}

// Reads the low byte first: 10 27 00 00 in hexadecimal gives 10000. The caller makes sure that
// four bytes are there.
std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

PackageWriteOutcome ioError(const std::filesystem::path& file, UserText cause) {
    return {PackageWriteOutcome::Status::IoError, file, std::move(cause)};
}

} // namespace

PackageWriteOutcome PresetStore::writeUserPackage() const {
    using Status = PackageWriteOutcome::Status;
    const std::filesystem::path path = userPackagePath();
    std::shared_ptr<UserFolderLock> lock;
    try {
        lock = lockUserFolder();
    } catch (const FileError& error) {
        return ioError(error.file(), error.causeText());
    }
    {
        // Only an existing file that may be written is rewritten; it is never created here.
        std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!probe.is_open()) {
            say("cannot open file to write");
            return {Status::CannotOpen, path};
        }
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytesOrThrow(path);
    } catch (const FileError& error) {
        return ioError(path, error.causeText());
    }

    const std::size_t p = modified_.directoryPosition;
    // Each length test covers just what the next step reads: the magic, the header words, then the
    // entries. The outcome thus names the first thing found wrong.
    if (bytes.size() < p + 4) {
        return ioError(path, UserText(translatable("tesseler::PresetStore",
                                                   "the file ends before the program directory "
                                                   "at position %1"),
                                      {UserText::plain(std::to_string(p))}));
    }
    if (!std::equal(std::begin(Presets::magic), std::end(Presets::magic),
                    bytes.begin() + static_cast<std::ptrdiff_t>(p))) {
        say("not Rz4k");
        return {Status::NotRz4k, path};
    }
    if (bytes.size() < p + 16) {
        return ioError(
            path, UserText(translatable("tesseler::PresetStore",
                                        "the file ends inside the program directory's header")));
    }
    // An equal count also keeps the loop below within the directory, since it runs over the
    // entries in memory.
    if (wordAt(bytes, p + 4) != modified_.statsWord1 ||
        wordAt(bytes, p + 8) != modified_.entries.size() ||
        wordAt(bytes, p + 12) != modified_.statsWord3) {
        say("mismatching bank statistics");
        return {Status::MismatchingBankStatistics, path};
    }
    const std::size_t entriesAt = p + Presets::headerSize;
    if (bytes.size() < entriesAt + Presets::entrySize * modified_.entries.size()) {
        return ioError(
            path, UserText(translatable("tesseler::PresetStore",
                                        "the file ends inside the program directory's entries")));
    }

    // Entry k in memory goes to entry k in the file, so modified_ must stay in directory order;
    // sorting for display works on a copy.
    for (std::size_t k = 0; k < modified_.entries.size(); ++k) {
        Presets::encodeEntry(modified_.entries[k], std::span(bytes)
                                                       .subspan(entriesAt + Presets::entrySize * k)
                                                       .first<Presets::entrySize>());
    }
    try {
        replaceFileContents(path, bytes);
    } catch (const FileError& error) {
        return ioError(path, error.causeText());
    }
    // Set only after the replacement succeeded, so a failed write leaves the earlier state
    // recorded.
    lastSeenOnDisk_ = modified_;
    return {Status::Written, path};
}

} // namespace tesseler
