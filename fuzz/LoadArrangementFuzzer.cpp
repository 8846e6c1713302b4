// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Arrangement files from arbitrary bytes, loaded into a store on the embedded factory data.
#include "FuzzCheck.h"
#include "presets/ArrangementFileError.h"
#include "presets/PresetStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

using namespace tesseler;

namespace {

// A store in a private folder, made once per fuzzing process and removed when it ends.
class FuzzStore {
public:
    FuzzStore() : folder_(makeFolder()), store_(folder_) {
        for (const PresetEntry& entry : store_.factory().entries)
            programs_.emplace(entry.offset, entry.size);
    }
    ~FuzzStore() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FuzzStore(const FuzzStore&) = delete;
    FuzzStore& operator=(const FuzzStore&) = delete;

    PresetStore& store() { return store_; }
    std::filesystem::path file(const char* name) const { return folder_ / name; }
    // Offset and size of every factory program.
    const std::set<std::pair<std::int32_t, std::int32_t>>& programs() const { return programs_; }

private:
    // In memory where the system has such a folder: every input is written and read back twice.
    static std::filesystem::path makeFolder() {
        const std::filesystem::path shm = "/dev/shm";
        const auto parent =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = parent / "tesseler-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }

    std::filesystem::path folder_;
    PresetStore store_;
    std::set<std::pair<std::int32_t, std::int32_t>> programs_;
};

FuzzStore& fuzzStore() {
    static FuzzStore store;
    return store;
}

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzStore& fuzz = fuzzStore();
    PresetStore& store = fuzz.store();
    const Presets& factory = store.factory();
    fuzzCheck(!factory.entries.empty(), "the embedded factory arrangement is there");

    writeFile(fuzz.file("input.tessel"), data, size);
    const Presets before = store.modified();
    ArrangementLoadReport report;
    try {
        report = store.loadArrangement(fuzz.file("input.tessel"));
    } catch (const ArrangementFileError&) {
        // Nothing counted (or too large): refused whole, and nothing changed.
        fuzzCheck(store.modified() == before, "a refused load changes nothing");
        return 0;
    }
    fuzzCheck(report.applied > 0, "a load that changed something applied a line");
    const Presets loaded = store.modified();

    // A load changes which program answers at a slot, never which slots there are.
    fuzzCheck(loaded.entries.size() == factory.entries.size() &&
                  loaded.directoryPosition == factory.directoryPosition &&
                  loaded.statsWord1 == factory.statsWord1 &&
                  loaded.statsWord3 == factory.statsWord3,
              "the loaded arrangement has the factory's shape");
    for (std::size_t k = 0; k < loaded.entries.size(); ++k) {
        const PresetEntry& entry = loaded.entries[k];
        fuzzCheck(entry.bank == factory.entries[k].bank &&
                      entry.program == factory.entries[k].program,
                  "every slot stays where the factory has it");
        fuzzCheck(fuzz.programs().contains({entry.offset, entry.size}),
                  "every slot names a factory program with its factory size");
    }

    // Saving what was loaded and loading it again gives the same arrangement.
    store.saveArrangement(fuzz.file("again.tessel"));
    store.loadArrangement(fuzz.file("again.tessel"));
    fuzzCheck(store.modified() == loaded, "save then load gives the arrangement back");
    return 0;
}
