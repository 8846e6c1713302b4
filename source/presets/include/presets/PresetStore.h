// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/ArrangementLoadReport.h"
#include "presets/PackageWriteOutcome.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetEntry.h"
#include "presets/Presets.h"
#include "presets/UserFolderLock.h"
#include "presets/UserPackageCheck.h"
#include "presets/UserPackageReplacement.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// The model: the catalogue, the factory arrangement and the user's arrangement, kept in the user
// package file ("modified.bin" in the user folder).
//
// Every read-modify-write of the user package file holds the user folder's lock (UserFolderLock)
// for its length, so that windows and commands on one folder take turns; a caller that reads,
// changes and writes in several steps holds it across them with lockUserFolder().
//
// Threads: a store is used by one thread only, the one that owns it (the window's or the
// command's); it starts none.
class PresetStore {
public:
    static constexpr const char* userPackageFileName = "modified.bin";

    // Uses the default user folder (defaultUserFolder()).
    PresetStore();
    // Uses the given folder as the user folder (tests, --user-folder).
    explicit PresetStore(std::filesystem::path userFolder);
    // As above, with the user folder's lock already held by the caller, who keeps `held` for as
    // long as the store's work must not interleave with other writers (a command's whole run).
    PresetStore(std::filesystem::path userFolder, const std::shared_ptr<UserFolderLock>& held);

    // "$XDG_DATA_HOME/Preset Tesseler", else "~/.local/share/Preset Tesseler". Throws
    // std::runtime_error when no home folder is known.
    static std::filesystem::path defaultUserFolder();

    // The factory data built into the program.
    static std::vector<std::uint8_t> factoryCatalogueBytes();
    static std::vector<std::uint8_t> factoryPackageBytes();

    const PresetCatalogue& catalogue() const { return catalogue_; }
    const Presets& factory() const { return factory_; }
    const Presets& modified() const { return modified_; }
    Presets& modified() { return modified_; }

    std::string nameOf(std::int32_t offset) const { return catalogue_.nameOf(offset); }

    static PresetEntry findBySlot(const Presets& presets, std::int32_t bank, std::int32_t program);
    static PresetEntry findByOffset(const Presets& presets, std::int32_t offset);
    // The first entry of the slot takes offset and size; no such slot: nothing happens.
    static void assignSlot(Presets& presets, std::int32_t bank, std::int32_t program,
                           std::int32_t offset, std::int32_t size);
    // Banks 7, then 0, then the others ascending; programs ascending.
    static std::vector<PresetEntry> sortedForDisplay(const Presets& presets);

    // Makes sure the user package file exists, then reads its directory into modified. A file that
    // is not the factory package with the user's entries (see UserPackageCheck), or that cannot
    // be read, is moved aside and replaced by a fresh copy of the factory package that carries
    // over the file's slots that still name factory programs (see replacedUserPackage()). Without
    // a usable factory package the file is kept as it is. Never throws for a bad user package
    // file.
    void reloadModified();

    // Reads the user package file and checks it as reloadModified does. The bytes when they pass.
    // Otherwise the file is moved aside and replaced, carrying over the slots of modified() that
    // name factory programs (the arrangement in memory, so unsaved changes are not lost),
    // replacedUserPackage() says what happened, and the result is empty.
    // A download calls writeUserPackage first and sends exactly these bytes.
    std::optional<std::vector<std::uint8_t>> readUserPackageForDownload();
    // Creates the user folder and the user package file from the factory package when missing.
    void ensureUserPackage();

    // Replaces the user package file with a fresh copy of the factory package (its permissions,
    // and a link to it, stay) and reads it into modified. Throws FileError when that fails;
    // modified is then as the file still is.
    void resetUserPackage();

    // Holds the user folder's lock until the last copy of the result goes; the store's own
    // operations meanwhile take it no second time. The first holder also removes what writers
    // killed before their rename left behind. Throws FileError when the lock cannot be taken.
    std::shared_ptr<UserFolderLock> lockUserFolder() const;

    // The arrangement in the user package file when this store last read or wrote it; nothing
    // before the first read or when the file could not be used.
    const std::optional<Presets>& lastSeenOnDisk() const { return lastSeenOnDisk_; }
    // The arrangement in the user package file now, read without changing the store or the
    // file; nothing when it is missing or fails its check (reloadModified would replace it).
    std::optional<Presets> readArrangementOnDisk() const;

    const std::filesystem::path& userFolderPath() const { return userFolder_; }
    std::filesystem::path userPackagePath() const { return userFolder_ / userPackageFileName; }

    // What the last reloadModified (construction included) or readUserPackageForDownload did
    // with a bad user package file, or nothing when the file was fine.
    const std::optional<UserPackageReplacement>& replacedUserPackage() const {
        return replacement_;
    }

    // Rewrites the directory entries of the user package file from modified. Prints the refusals
    // ("cannot open file to write", "not Rz4k", "mismatching bank statistics") on stdout and
    // returns what happened; the file is replaced whole, so it is never left half-written.
    PackageWriteOutcome writeUserPackage() const;

    // Arrangement files: one "bank,program,factoryBank,factoryProgram" line per slot, CR LF.
    // Both throw ArrangementFileError; a failed save leaves an existing file as it was, a failed
    // load leaves modified as it was. Save writes through a link to its target and refuses what
    // is not a regular file. Load refuses a file larger than any arrangement (largestArrangement
    // bytes) and one in which no line gives a slot a program; it skips a UTF-8 byte-order mark,
    // and tells which lines it skipped.
    static constexpr std::size_t largestArrangement = std::size_t{1024} * 1024;
    void saveArrangement(const std::filesystem::path& path) const;
    ArrangementLoadReport loadArrangement(const std::filesystem::path& path);
    // The same as text, for a pipe: the file's contents, and a load from them (at most
    // largestArrangement bytes) in which `path` names where they came from.
    std::string arrangementText() const;
    ArrangementLoadReport loadArrangementText(std::string_view text,
                                              const std::filesystem::path& path);

private:
    UserPackageCheck userPackageCheck() const { return {factoryPackage_, factory_}; }
    // The lock for a reader: nothing when it cannot be taken (a folder that cannot be made),
    // where reading goes on unlocked and finds what it finds.
    std::shared_ptr<UserFolderLock> lockForReading() const;
    void replaceBadUserPackage(UserPackageCheck::Finding finding,
                               const UserPackageCheck::CarriedOver& carried);

    std::filesystem::path userFolder_;
    std::vector<std::uint8_t> factoryPackage_; // what every user package file is checked against
    PresetCatalogue catalogue_;
    Presets factory_;
    Presets modified_;
    std::optional<UserPackageReplacement> replacement_;
    mutable std::optional<Presets> lastSeenOnDisk_;
    mutable std::weak_ptr<UserFolderLock> held_;
    bool factoryFound_ = false; // the embedded package holds a usable directory
};

} // namespace tesseler
