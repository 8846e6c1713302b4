// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/PresetStore.h"

#include "FileContents.h"
#include "TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace tesseler {
namespace {

using Reason = UserPackageReplacement::Reason;

class PresetStoreTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    // Neither of these two folders exists yet, so a store made here has to create both levels. The
    // declaration order matters, as each path is built from the one above it.
    const std::filesystem::path folder = temp / "nested" / "Preset Tesseler";
    const std::filesystem::path userFile = folder / "modified.bin";
    const std::vector<std::uint8_t> package = PresetStore::factoryPackageBytes();
};

TEST_F(PresetStoreTest, FirstRunCreatesTheUserPackageFromTheFactoryPackage) {
    PresetStore store(folder);
    EXPECT_EQ(store.userFolderPath(), folder);
    EXPECT_EQ(store.userPackagePath(), userFile);
    EXPECT_EQ(test::fileBytes(userFile), package);
    // Creating the file for the first time does not count as replacing one.
    EXPECT_FALSE(store.replacedUserPackage());

    EXPECT_EQ(store.factory().entries.size(), 203u);
    EXPECT_EQ(store.factory().entries[0], (PresetEntry{2158, 12, 7, 38}));
    EXPECT_EQ(store.factory().directoryPosition, 196624u);
    EXPECT_EQ(store.factory().statsWord1, 0u);
    EXPECT_EQ(store.factory().statsWord3, 65115212u);
    EXPECT_EQ(store.modified(), store.factory());
    EXPECT_EQ(store.catalogue().size(), 203u);
    // An entry listed without a name and an offset that no entry has both give an empty string, so
    // a caller can't tell them apart by the name.
    EXPECT_EQ(store.nameOf(5018), "");
    EXPECT_EQ(store.nameOf(-5), "");
}

TEST_F(PresetStoreTest, LookupsAndAssignment) {
    PresetStore store(folder);
    // The factory directory has no bank 1, and its lowest offset is 2158, so both lookups end in
    // the notFound value instead of an error.
    EXPECT_EQ(PresetStore::findBySlot(store.factory(), 1, 0), PresetEntry::notFound());
    EXPECT_EQ(PresetStore::findByOffset(store.factory(), 0), PresetEntry::notFound());
    EXPECT_EQ(PresetStore::findByOffset(store.factory(), 2158), (PresetEntry{2158, 12, 7, 38}));

    const Presets before = store.modified();
    // Assigning to a slot that isn't in the directory changes nothing; in particular it adds no
    // entry, so the count stays at 203.
    PresetStore::assignSlot(store.modified(), 1, 0, 2158, 12);
    EXPECT_EQ(store.modified(), before);

    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    for (std::size_t k = 0; k < before.entries.size(); ++k) {
        // Entries are compared by position, so this also shows that an assignment neither moves
        // nor reorders them. The slot keeps its own bank and program and takes the offset and the
        // second field.
        const PresetEntry& e = store.modified().entries[k];
        if (e.bank == 7 && e.program == 0) {
            EXPECT_EQ(e, (PresetEntry{2158, 12, 7, 0}));
        } else {
            EXPECT_EQ(e, before.entries[k]);
        }
    }
    // Slots 7:38 and 7:0 now share offset 2158. An assignment copies from one slot to another and
    // leaves the source as it was.
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 38).offset, 2158);
    // The factory arrangement is separate from the modified one; before was taken while the two
    // were still equal.
    EXPECT_EQ(store.factory(), before);
}

TEST_F(PresetStoreTest, DisplayOrder) {
    PresetStore store(folder);
    const auto sorted = PresetStore::sortedForDisplay(store.factory());
    ASSERT_EQ(sorted.size(), 203u);
    const auto label = [&](std::size_t i) {
        return std::to_string(sorted[i].bank) + ":" + std::to_string(sorted[i].program) + " " +
               store.nameOf(sorted[i].offset);
    };
    EXPECT_EQ(label(0), "7:0 Grand Piano");
    // The name on the right comes from the same entry, so this line checks just the slot, 7:63.
    EXPECT_EQ(label(63), "7:63 " + store.nameOf(sorted[63].offset));
    EXPECT_EQ(label(64), "0:0 Piano 1");
    // Bank 7 fills positions 0 to 63 and bank 0 fills 64 to 191, so bank 128 starts at 64 + 128 =
    // 192.
    EXPECT_EQ(label(192), "128:0 Standard Kit");
    EXPECT_EQ(sorted[202].bank, 128);
    EXPECT_EQ(sorted[202].program, 127);

    Presets mixed;
    // Banks 7 and 0 come first, in that order, and the rest follow by rising number. Bank -3
    // therefore comes after 0 but before 5. Within a bank the program decides.
    for (auto [bank, program] :
         {std::pair{200, 1}, {0, 5}, {-3, 0}, {7, 9}, {5, 2}, {0, 1}, {7, 2}, {5, 1}}) {
        mixed.entries.push_back({0, 0, bank, program});
    }
    std::vector<std::pair<int, int>> order;
    for (const auto& e : PresetStore::sortedForDisplay(mixed)) {
        order.emplace_back(e.bank, e.program);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                         {7, 2}, {7, 9}, {0, 1}, {0, 5}, {-3, 0}, {5, 1}, {5, 2}, {200, 1}}));
}

TEST_F(PresetStoreTest, ExistingUserPackageIsKeptUntilDeleted) {
    // The folder and file are made before the store, so its constructor finds a package and must
    // not overwrite it.
    std::filesystem::create_directories(folder);
    std::vector<std::uint8_t> changed = package;
    const std::uint8_t entry[] = {0x6E, 0x08, 0x00, 0x00, 0x0C, 0x00}; // 7:0 plays 7:38's program
    // Just six bytes are copied, the offset and the second field. The slot word behind them stays,
    // so the entry still belongs to 7:0.
    std::copy(std::begin(entry), std::end(entry), changed.begin() + 197222);
    test::writeBytes(userFile, changed);

    PresetStore store(folder);
    EXPECT_FALSE(store.replacedUserPackage());
    EXPECT_EQ(test::fileBytes(userFile), changed);
    EXPECT_EQ(PresetStore::findBySlot(store.modified(), 7, 0).offset, 2158);

    std::filesystem::remove(userFile);
    // Reloading after the file was deleted creates it again from the factory package, which also
    // drops the changed assignment.
    store.reloadModified();
    EXPECT_EQ(test::fileBytes(userFile), package);
    EXPECT_EQ(store.modified(), store.factory());
}

TEST_F(PresetStoreTest, DefaultUserFolder) {
    const char* savedHome = std::getenv("HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    // The values are copied into strings because the pointers from getenv may no longer be valid
    // once setenv or unsetenv has run.
    const std::optional<std::string> home = savedHome ? std::optional(savedHome) : std::nullopt;
    const std::optional<std::string> data = savedData ? std::optional(savedData) : std::nullopt;

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data/here", 1);
    // An absolute XDG_DATA_HOME wins over HOME. A relative one is ignored, as if it were not set,
    // and HOME decides.
    EXPECT_EQ(PresetStore::defaultUserFolder(), "/data/here/Preset Tesseler");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(PresetStore::defaultUserFolder(), "/home/someone/.local/share/Preset Tesseler");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PresetStore::defaultUserFolder(), "/home/someone/.local/share/Preset Tesseler");
    ::unsetenv("HOME");
    // Without either variable there is no folder to fall back on, so the call throws.
    EXPECT_THROW(PresetStore::defaultUserFolder(), std::runtime_error);

    // Both variables go back to their earlier state, and one that was not set is removed again.
    // The EXPECT checks above don't return on a mismatch, so these lines still run then.
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    data ? ::setenv("XDG_DATA_HOME", data->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

// A bad user package file is moved aside and replaced; the store never throws for it.
TEST_F(PresetStoreTest, BadUserPackageIsMovedAsideAndReplaced) {
    struct Case {
        const char* what;
        // Gets the path of the user package and a copy of the factory bytes. Either may be
        // spoiled: the bytes are written afterwards unless a folder now stands at the path.
        std::function<void(const std::filesystem::path&, std::vector<std::uint8_t>&)> spoil;
        Reason reason;
        const char* detail;
        std::size_t carried; // the slots that the file still holds
    };
    // The first case keeps 100 whole entries and 7 bytes of the next, so 100 slots survive. In the
    // third, entry 5 starts at 128 + 10 * 5 = 178 from the directory and its slot word 6 bytes
    // later; 203 entries with one repeat leave 202 slots.
    const Case cases[] = {
        {"entries cut off", [](auto&, auto& bytes) { bytes.resize(196624 + 128 + 10 * 100 + 7); },
         Reason::TruncatedDirectory, "", 100},
        {"header cut off", [](auto&, auto& bytes) { bytes.resize(196624 + 10); },
         Reason::TruncatedDirectory, "", 0},
        {"slot repeated",
         [](auto&, auto& bytes) {
             // entry 5 gets the slot word of entry 0: bank 7, program 38
             std::copy_n(bytes.begin() + 196624 + 128 + 6, 4, bytes.begin() + 196624 + 178 + 6);
         },
         Reason::RepeatedSlot, "bank 7, program 38", 202},
        {"empty file", [](auto&, auto& bytes) { bytes.clear(); }, Reason::NoDirectory, "", 0},
        {"magic gone", [](auto&, auto& bytes) { bytes[196624] = 'r'; }, Reason::NoDirectory, "", 0},
        {"a folder in its place",
         [](const std::filesystem::path& file, auto& bytes) {
             bytes.clear();
             std::filesystem::create_directory(file);
         },
         Reason::Unreadable, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder caseTemp;
        const std::filesystem::path file = caseTemp / "modified.bin";
        std::vector<std::uint8_t> bad = package;
        c.spoil(file, bad);
        if (!std::filesystem::is_directory(file)) {
            test::writeBytes(file, bad);
        }

        // The optional lets the store be constructed inside the no-throw check and still be used
        // after it.
        std::optional<PresetStore> store;
        ASSERT_NO_THROW(store.emplace(caseTemp.path()));
        // This is a copy, because the reloads below change what the store reports.
        const std::optional<UserPackageReplacement> replacement = store->replacedUserPackage();
        ASSERT_TRUE(replacement);
        EXPECT_TRUE(replacement->replaced) << replacement->failure.english();
        EXPECT_EQ(replacement->reason, c.reason);
        EXPECT_NE(replacement->detail.english().find(c.detail), std::string::npos)
            << replacement->detail.english();
        EXPECT_EQ(replacement->original, file);
        EXPECT_EQ(replacement->movedTo.parent_path(), caseTemp.path());
        EXPECT_NE(replacement->movedTo.filename().string().find(
                      UserPackageReplacement::reasonName(c.reason)),
                  std::string::npos);
        // In the unreadable case a folder was moved, so there are no bytes to compare.
        if (c.reason != Reason::Unreadable) {
            EXPECT_EQ(test::fileBytes(replacement->movedTo), bad);
        }
        EXPECT_NE(replacement->describe().find(replacement->movedTo.string()), std::string::npos);
        EXPECT_EQ(replacement->carriedOver, c.carried);
        EXPECT_EQ(test::fileBytes(file), package);
        // The slots carried over still held their factory assignments, so the result equals the
        // factory arrangement whether 0, 100 or 202 were carried.
        EXPECT_EQ(store->modified(), store->factory());

        // A second bad file on Reload is set aside under another name; the first one stays.
        test::writeBytes(file, {});
        ASSERT_NO_THROW(store->reloadModified());
        ASSERT_TRUE(store->replacedUserPackage());
        EXPECT_NE(store->replacedUserPackage()->movedTo, replacement->movedTo);
        EXPECT_TRUE(std::filesystem::exists(store->replacedUserPackage()->movedTo));
        EXPECT_EQ(test::fileBytes(file), package);

        // The file is now the good one written by the previous reload. The report describes the
        // latest load and is empty after one that replaced nothing.
        store->reloadModified();
        EXPECT_FALSE(store->replacedUserPackage());
    }
}

TEST_F(PresetStoreTest, RandomBytesAsUserPackage) {
    // A fixed seed makes mt19937 give the same numbers in every run, so a failing round can be
    // repeated.
    std::mt19937 random(132);
    for (int round = 0; round < 20; ++round) {
        test::TempFolder caseTemp;
        std::vector<std::uint8_t> bytes(random() % 5000);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        // Some rounds get a directory header whose count runs far past the end.
        if (round % 2) {
            // The magic is followed by a first word of 0 and the count 0x7FFFFFFF, lowest byte
            // first. That promises 2147483647 entries in a file of at most about 5000 bytes.
            const std::uint8_t header[] = {'R', 'z', '4', 'k', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2),
                         std::begin(header), std::end(header));
        }
        test::writeBytes(caseTemp / "modified.bin", bytes);
        std::optional<PresetStore> store;
        ASSERT_NO_THROW(store.emplace(caseTemp.path()));
        // Whatever was wrong with the bytes, the store has to end up with the factory arrangement,
        // in memory and on disk.
        EXPECT_EQ(store->modified(), store->factory());
        EXPECT_EQ(test::fileBytes(caseTemp / "modified.bin"), package);
    }
}

} // namespace
} // namespace tesseler
