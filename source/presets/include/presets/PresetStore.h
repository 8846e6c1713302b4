#pragma once

#include "presets/PackageWriteOutcome.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetEntry.h"
#include "presets/Presets.h"
#include "presets/UserPackageCheck.h"
#include "presets/UserPackageReplacement.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tesseler {

// The model: the catalogue, the factory arrangement and the user's arrangement, kept in the user
// package file ("modified.bin" in the user folder).
//
// Threads: a store is used by one thread only, the one that owns it (the window's or the
// command's); it starts none and holds no lock.
class PresetStore {
public:
    static constexpr int catalogueResource = 131;
    static constexpr int packageResource = 132;
    static constexpr const char* userPackageFileName = "modified.bin";

    // Uses the default user folder (defaultUserFolder()).
    PresetStore();
    // Uses the given folder as the user folder (tests, --user-folder).
    explicit PresetStore(std::filesystem::path userFolder);

    // "$XDG_DATA_HOME/Preset Tesseler", else "~/.local/share/Preset Tesseler" (the Windows and
    // macOS forms on those systems). Throws std::runtime_error when no home folder is known.
    static std::filesystem::path defaultUserFolder();

    // 131: the catalogue, 132: the factory package; any other number: empty.
    static std::vector<std::uint8_t> loadEmbeddedResource(int number);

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
    // load leaves modified as it was.
    void saveArrangement(const std::filesystem::path& path) const;
    void loadArrangement(const std::filesystem::path& path);

private:
    UserPackageCheck userPackageCheck() const { return {factoryPackage_, factory_}; }
    void replaceBadUserPackage(UserPackageCheck::Finding finding,
                               const UserPackageCheck::CarriedOver& carried);

    std::filesystem::path userFolder_;
    std::vector<std::uint8_t> factoryPackage_; // what every user package file is checked against
    PresetCatalogue catalogue_;
    Presets factory_;
    Presets modified_;
    std::optional<UserPackageReplacement> replacement_;
    bool factoryFound_ = false; // the embedded package holds a usable directory
};

} // namespace tesseler
