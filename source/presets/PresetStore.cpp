// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/PresetStore.h"

#include "EmbeddedResources.h"
#include "presets/FileBytes.h"
#include "presets/FileError.h"
#include "presets/UtcStamp.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tesseler {

namespace {

using Reason = UserPackageReplacement::Reason;

// Holds the user's arrangement of presets beside the factory one and looks after the package file
// that stores it. The constructor reads the embedded factory package first, because reloadModified
// checks the user file against it. Reading paths take the folder lock if they can and go on
// without it; resetUserPackage fails without it. A file that does not pass its check is moved
// aside and a new one is written with whatever assignments could be carried over. replacement_
// then tells what was done, and lastSeenOnDisk_ keeps the arrangement last read from or written to
// the file.
constexpr const char* folderName = "Preset Tesseler";

std::vector<std::uint8_t> copyOf(std::span<const unsigned char> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Leading banks come first, in this order; the others follow in ascending order.
int leadingRank(std::int32_t bank) {
    switch (bank) {
    case 7:
        return 0;
    case 0:
        return 1;
    default:
        return 2;
    }
}

} // namespace

PresetStore::PresetStore() : PresetStore(defaultUserFolder()) {}

PresetStore::PresetStore(std::filesystem::path userFolder)
    : PresetStore(std::move(userFolder), nullptr) {}

// When held is set, this store shares the lock its creator already has. Taking a second one would
// wait for the first, even within one process.
PresetStore::PresetStore(std::filesystem::path userFolder,
                         const std::shared_ptr<UserFolderLock>& held)
    : userFolder_(std::move(userFolder)), factoryPackage_(factoryPackageBytes()), held_(held) {
    catalogue_.parseCatalogue(factoryCatalogueBytes());
    // Must be settled before reloadModified, which chooses between a full check and a bare
    // directory read by this flag.
    factoryFound_ = factory_.readDirectory(factoryPackage_) == Presets::DirectoryRead::Found;
    reloadModified();
}

// held_ is only a weak reference: the lock lasts as long as some caller keeps the returned
// pointer. Nested calls, such as reloadModified into ensureUserPackage, therefore share one lock
// instead of waiting for themselves. Throws FileError when the lock cannot be had.
std::shared_ptr<UserFolderLock> PresetStore::lockUserFolder() const {
    if (auto held = held_.lock()) {
        return held;
    }
    std::shared_ptr<UserFolderLock> lock = UserFolderLock::take(userFolder_);
    // No other writer runs now, so every temporary file of ours is one a killed writer left.
    removeStaleTemporaries(userFolder_, userPackageFileName);
    held_ = lock;
    return lock;
}

// A null result means that the folder could not be locked. Callers carry on, so that a folder
// without a usable lock file can still be read.
std::shared_ptr<UserFolderLock> PresetStore::lockForReading() const {
    try {
        return lockUserFolder();
    } catch (const FileError&) {
        return nullptr;
    }
}

std::filesystem::path PresetStore::defaultUserFolder() {
    const char* home = std::getenv("HOME");
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && std::filesystem::path(data).is_absolute()) {
        return std::filesystem::path(data) / folderName;
    }
    // An empty HOME would turn the result into a path relative to the working directory.
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("cannot find the user data folder: HOME is not set");
    }
    return std::filesystem::path(home) / ".local" / "share" / folderName;
}

std::vector<std::uint8_t> PresetStore::factoryCatalogueBytes() {
    return copyOf(embedded::catalogue());
}

std::vector<std::uint8_t> PresetStore::factoryPackageBytes() {
    return copyOf(embedded::package());
}

PresetEntry PresetStore::findBySlot(const Presets& presets, std::int32_t bank,
                                    std::int32_t program) {
    const auto it =
        std::find_if(presets.entries.begin(), presets.entries.end(),
                     [&](const PresetEntry& e) { return e.bank == bank && e.program == program; });
    return it == presets.entries.end() ? PresetEntry::notFound() : *it;
}

PresetEntry PresetStore::findByOffset(const Presets& presets, std::int32_t offset) {
    const auto it = std::find_if(presets.entries.begin(), presets.entries.end(),
                                 [&](const PresetEntry& e) { return e.offset == offset; });
    return it == presets.entries.end() ? PresetEntry::notFound() : *it;
}

void PresetStore::assignSlot(Presets& presets, std::int32_t bank, std::int32_t program,
                             std::int32_t offset, std::int32_t size) {
    const auto it =
        std::find_if(presets.entries.begin(), presets.entries.end(),
                     [&](const PresetEntry& e) { return e.bank == bank && e.program == program; });
    // A slot that is not there is not added, so the number and order of entries stay as the
    // directory has them; writeUserPackage relies on both.
    if (it != presets.entries.end()) {
        it->offset = offset;
        it->size = size;
    }
}

std::vector<PresetEntry> PresetStore::sortedForDisplay(const Presets& presets) {
    std::vector<PresetEntry> sorted = presets.entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PresetEntry& a, const PresetEntry& b) {
        // Banks 0, 3, 7 and 1 come out as 7, 0, 1, 3: banks 7 and 0 have ranks of their own, and
        // the rest share rank 2 and go by number.
        const int rankA = leadingRank(a.bank);
        const int rankB = leadingRank(b.bank);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        if (a.bank != b.bank) {
            return a.bank < b.bank;
        }
        return a.program < b.program;
    });
    return sorted;
}

void PresetStore::ensureUserPackage() {
    const auto lock = lockForReading();
    std::error_code error;
    // Taking the lock has already made the folder if that was possible; this covers the case where
    // no lock was obtained.
    if (!std::filesystem::exists(userFolder_, error)) {
        std::filesystem::create_directories(userFolder_, error);
        if (error) {
            return; // the following read finds no file; modified keeps what it had
        }
    }
    const std::filesystem::path path = userPackagePath();
    // If the test itself fails, a file may well be there, so an error counts as existing.
    if (std::filesystem::exists(path, error) || error) {
        return; // an existing file is never overwritten here
    }
    try {
        replaceFileContents(path, factoryPackageBytes());
    } catch (const FileError&) {
        // As above: no file, and the read that follows leaves modified as it was.
    }
}

void PresetStore::reloadModified() {
    // Held from the read to a replacement, so that no file being written is taken for damaged.
    const auto lock = lockForReading();
    // The record describes the latest read only, so it is cleared before any of the returns below.
    replacement_.reset();
    ensureUserPackage();
    const std::filesystem::path path = userPackagePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::optional<UserPackageCheck::Finding> finding;
    try {
        bytes = readFileBytesOrThrow(path);
    } catch (const FileError& fileError) {
        // bytes stays empty in this case, so no entries are carried over below and the replacement
        // gets the plain factory arrangement.
        finding = UserPackageCheck::Finding{Reason::Unreadable, fileError.causeText()};
    }
    if (!factoryFound_) {
        // Nothing to check against, and a fresh copy would be just as bad: keep the file and take
        // what directory it has. Read into a copy so that a bad file leaves modified as it was.
        Presets read = modified_;
        try {
            if (!finding && read.readDirectory(bytes) == Presets::DirectoryRead::Found) {
                modified_ = std::move(read);
                lastSeenOnDisk_ = modified_;
            }
        } catch (const Presets::Duplicate&) {
        }
        return;
    }
    const UserPackageCheck check = userPackageCheck();
    if (!finding) {
        finding = check.check(bytes);
    }
    if (!finding) {
        // check has already read a whole directory without repeated slots from these same bytes,
        // so the result needs no second look.
        modified_.readDirectory(bytes);
        lastSeenOnDisk_ = modified_;
        return;
    }
    // The entries come from the damaged file itself, since memory may hold nothing newer at this
    // point.
    replaceBadUserPackage(std::move(*finding),
                          check.carryOver(Presets::readEntriesLeniently(bytes)));
}

// Reads the file afresh without touching modified_ or lastSeenOnDisk_. The result is empty when
// the file cannot be read, fails the check or has no usable directory; nothing is repaired here.
std::optional<Presets> PresetStore::readArrangementOnDisk() const {
    const auto lock = lockForReading();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytesOrThrow(userPackagePath());
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (factoryFound_ && userPackageCheck().check(bytes)) {
        return std::nullopt;
    }
    Presets read;
    try {
        if (read.readDirectory(bytes) != Presets::DirectoryRead::Found) {
            return std::nullopt;
        }
    } catch (const Presets::Duplicate&) {
        return std::nullopt;
    }
    return read;
}

void PresetStore::resetUserPackage() {
    // Unlike the reading paths, this lets a failed lock reach the caller, because the file is
    // about to be overwritten.
    const auto lock = lockUserFolder();
    const std::filesystem::path path = userPackagePath();
    try {
        replaceFileContents(path, factoryPackage_);
    } catch (const FileError& error) {
        // Not a file that can be replaced (a folder, a pipe): delete it, and a fresh copy is made.
        std::error_code removeError;
        std::filesystem::remove(path, removeError);
        if (removeError) {
            // Reports why the replacement failed, which was the first problem, and not why the
            // removal did.
            throw FileError(path, error.causeText());
        }
    }
    // Also writes the fresh copy if the old file was just deleted, through ensureUserPackage, and
    // then brings modified_ in line with the file.
    reloadModified();
}

// Returns the file's bytes only when they pass the check. A bad file is replaced, but its
// replacement is not returned by the same call: the result is empty and replacement_ tells the
// caller what happened.
std::optional<std::vector<std::uint8_t>> PresetStore::readUserPackageForDownload() {
    const auto lock = lockForReading();
    replacement_.reset();
    const std::filesystem::path path = userPackagePath();
    if (!factoryFound_) {
        // What a keyboard may be sent cannot be told, so nothing is.
        UserPackageReplacement record;
        record.reason = Reason::Unchecked;
        record.original = path;
        record.failure = UserText(
            translatable("tesseler::PresetStore", "it was kept as it is and nothing was sent"));
        replacement_ = std::move(record);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::optional<UserPackageCheck::Finding> finding;
    try {
        bytes = readFileBytesOrThrow(path);
    } catch (const FileError& fileError) {
        finding = UserPackageCheck::Finding{Reason::Unreadable, fileError.causeText()};
    }
    const UserPackageCheck check = userPackageCheck();
    if (!finding) {
        finding = check.check(bytes);
    }
    if (!finding) {
        return bytes;
    }
    // The arrangement in memory is what the user last saw, unsaved changes included.
    replaceBadUserPackage(std::move(*finding), check.carryOver(modified_.entries));
    return std::nullopt;
}

void PresetStore::replaceBadUserPackage(UserPackageCheck::Finding finding,
                                        const UserPackageCheck::CarriedOver& carried) {
    UserPackageReplacement record;
    record.reason = finding.reason;
    record.detail = std::move(finding.detail);
    record.original = userPackagePath();
    record.slots = factory_.entries.size();

    const std::string stem = std::string("modified-") + utcStamp() + "-" +
                             UserPackageReplacement::reasonName(record.reason);
    std::error_code error;
    std::filesystem::path aside = userFolder_ / (stem + ".bin");
    // Renaming onto an existing file would replace it on POSIX, so a free name is sought: the stem
    // with .bin, then with -2.bin, -3.bin and so on.
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = userFolder_ / (stem + "-" + std::to_string(n) + ".bin");
    }
    std::filesystem::rename(record.original, aside, error);
    // The bad file is still in place and is the only copy of its contents, so nothing is written
    // over it.
    if (error) {
        record.failure = UserText(translatable("tesseler::PresetStore", "cannot move it aside: %1"),
                                  {UserText::plain(error.message())});
        replacement_ = std::move(record);
        return;
    }
    record.movedTo = aside;
    try {
        replaceFileContents(record.original, userPackageCheck().packageWith(carried.arrangement));
        // Memory changes only after the file has been written. If writing fails, modified_ keeps
        // what it had, and the record holds movedTo and the cause but is not marked as replaced.
        modified_ = carried.arrangement;
        lastSeenOnDisk_ = modified_;
        record.carriedOver = carried.slots;
        record.replaced = true;
    } catch (const FileError& fileError) {
        record.failure = fileError.causeText();
    }
    replacement_ = std::move(record);
}

} // namespace tesseler
