// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetStore.h"
#include "presets/Presets.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

namespace tesseler {
namespace {

// This equals 16 + 192 * 1024: the directory starts on a 1024-byte boundary counted from the end
// of the 16-byte package header.
constexpr std::size_t directoryAt = 196624;

// Reads four bytes, lowest first; at + 3 must lie inside the vector, as nothing checks it. The top
// byte is cast before its shift because it would otherwise be promoted to a signed int, where a
// value from 0x80 up reaches the sign bit.
std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class FactoryData : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so each test fetches both byte
    // vectors afresh.
    const std::vector<std::uint8_t> package = PresetStore::factoryPackageBytes();
    const std::vector<std::uint8_t> catalogue = PresetStore::factoryCatalogueBytes();
};

TEST_F(FactoryData, PackageHeaderAndDirectoryHeader) {
    // The size is asserted first because the checks below read at fixed positions.
    ASSERT_EQ(package.size(), 917520u);
    EXPECT_EQ(std::string(package.begin(), package.begin() + 4), "PKG~");
    EXPECT_EQ(word(package, 4), 0x07F20000u);
    EXPECT_TRUE(std::all_of(package.begin() + 8, package.begin() + 16, [](auto b) { return !b; }));
    // After the 16-byte header come 917504 bytes, which is 896 blocks of 1024.
    EXPECT_EQ((package.size() - 16) % 1024, 0u);

    EXPECT_EQ(std::string(package.begin() + directoryAt, package.begin() + directoryAt + 4),
              "Rz4k");
    EXPECT_EQ(word(package, directoryAt + 4), 0u);
    EXPECT_EQ(word(package, directoryAt + 8), 203u);
    EXPECT_EQ(word(package, directoryAt + 12), 65115212u);
    // These are the 112 bytes between the directory header and the first entry: 31 printable
    // characters, then 81 zeros.
    const auto name = package.begin() + directoryAt + 16;
    EXPECT_TRUE(std::all_of(name, name + 31, [](auto b) { return b >= 0x20 && b < 0x7F; }));
    EXPECT_TRUE(std::all_of(name + 31, name + 112, [](auto b) { return b == 0; }));

    // The reader searches for the magic, so it must occur once only.
    const std::string magic = "Rz4k";
    EXPECT_EQ(std::search(package.begin(), package.end(), magic.begin(), magic.end()) -
                  package.begin(),
              static_cast<std::ptrdiff_t>(directoryAt));
    // The search starts one byte past the first hit, so it would find a second one, even an
    // overlapping one.
    EXPECT_EQ(
        std::search(package.begin() + directoryAt + 1, package.end(), magic.begin(), magic.end()),
        package.end());
}

TEST_F(FactoryData, DirectoryEntries) {
    Presets factory;
    ASSERT_EQ(factory.readDirectory(package), Presets::DirectoryRead::Found);
    ASSERT_EQ(factory.entries.size(), 203u);
    EXPECT_EQ(factory.directoryPosition, directoryAt);
    EXPECT_EQ(factory.entries[0], (PresetEntry{2158, 12, 7, 38}));
    EXPECT_EQ(factory.entries[2], (PresetEntry{5018, 1, 128, 100}));
    // Entry 47 holds slot 7:0, whose slot word is 7 * 128 + 0 = 0x380. Its bytes start at 196624 +
    // 128 + 10 * 47 = 197222, a position that other tests patch directly.
    EXPECT_EQ(factory.entries[47], (PresetEntry{0x61D74, 0x160, 7, 0}));
    const std::vector<std::uint8_t> entry47(package.begin() + 197222, package.begin() + 197232);
    EXPECT_EQ(entry47,
              (std::vector<std::uint8_t>{0x74, 0x1D, 0x06, 0x00, 0x60, 0x01, 0x80, 0x03, 0, 0}));
    const std::vector<std::uint8_t> entry0(package.begin() + directoryAt + 128,
                                           package.begin() + directoryAt + 134);
    EXPECT_EQ(entry0, (std::vector<std::uint8_t>{0x6E, 0x08, 0x00, 0x00, 0x0C, 0x00}));

    // The first offset, 2158, is exactly the length of the directory: 128 bytes plus 203 entries
    // of ten.
    EXPECT_EQ(factory.entries.front().offset, 128 + 10 * 203);
    // Strictly rising offsets also mean that no two factory entries share one.
    for (std::size_t k = 1; k < factory.entries.size(); ++k) {
        EXPECT_LT(factory.entries[k - 1].offset, factory.entries[k].offset) << "entry " << k;
    }
    EXPECT_LT(factory.entries.back().offset, 700080);

    // The expected slots are 64 in bank 7, 128 in bank 0 and 11 in bank 128, 203 together. As
    // there are 203 entries, equal sets also show that no slot occurs twice.
    std::set<std::pair<int, int>> expected;
    for (int p = 0; p < 64; ++p) {
        expected.emplace(7, p);
    }
    for (int p = 0; p < 128; ++p) {
        expected.emplace(0, p);
    }
    for (int p : {0, 8, 16, 24, 25, 32, 40, 48, 56, 100, 127}) {
        expected.emplace(128, p);
    }
    std::set<std::pair<int, int>> slots;
    for (const auto& e : factory.entries) {
        slots.emplace(e.bank, e.program);
    }
    EXPECT_EQ(slots, expected);
}

TEST_F(FactoryData, Catalogue) {
    ASSERT_EQ(catalogue.size(), 3890u);
    const std::string text(catalogue.begin(), catalogue.end());
    Presets factory;
    factory.readDirectory(package);

    std::vector<std::string> lines;
    // The loop moves on through the line end it finds, two bytes past the CR. A last line without
    // CR LF stops the test here.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 203u);
    int withComma = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        // The first comma ends the offset. Later commas belong to the name, and two names in the
        // catalogue contain one.
        const std::size_t comma = lines[k].find(',');
        ASSERT_NE(comma, std::string::npos);
        // Line k belongs to directory entry k, so the catalogue must keep the order of the
        // directory.
        EXPECT_EQ(lines[k].substr(0, comma), std::to_string(factory.entries[k].offset));
        const std::string name = lines[k].substr(comma + 1);
        EXPECT_TRUE(
            std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
        withComma += name.find(',') != std::string::npos;
    }
    EXPECT_EQ(withComma, 2);

    PresetCatalogue parsed;
    parsed.parseCatalogue(catalogue);
    EXPECT_EQ(parsed.size(), 203u);
    // The entry at 5018 has no name, yet its line counts towards the 203. The loop at the end
    // leaves it out for that reason.
    EXPECT_EQ(parsed.nameOf(5018), "");
    // Names are stored by offset, so a slot is first looked up in the directory and its offset
    // then gives the name.
    const auto nameAt = [&](int bank, int program) {
        return parsed.nameOf(PresetStore::findBySlot(factory, bank, program).offset);
    };
    EXPECT_EQ(nameAt(7, 0), "Grand Piano");
    EXPECT_EQ(nameAt(0, 0), "Piano 1");
    EXPECT_EQ(nameAt(128, 0), "Standard Kit");
    for (const auto& e : factory.entries) {
        if (e.offset != 5018) {
            EXPECT_FALSE(parsed.nameOf(e.offset).empty()) << e.bank << ":" << e.program;
        }
    }
}

TEST_F(FactoryData, EmbeddedBytesAreTheFilesTheGeneratorWritesEveryTime) {
    // The bytes built into the program are compared with the files they should come from. A new
    // run of the generator is then compared with its earlier output, so output that changed from
    // run to run, by a time or a random value for instance, would fail here.
    EXPECT_EQ(package, test::fileBytes(TESSELER_EMBEDDED_PACKAGE_FILE));
    EXPECT_EQ(catalogue, test::fileBytes(TESSELER_EMBEDDED_CATALOGUE_FILE));

    test::TempFolder folder;
    const auto generated = test::runProgram(
        TESSELER_FACTORY_DATA_GENERATOR,
        {"generate", (folder / "p.bin").string(), (folder / "c.txt").string()}, folder.path());
    // A failed run may leave no files, so the test stops here and shows the generator's error
    // text.
    ASSERT_EQ(generated.status, 0) << generated.err;
    EXPECT_EQ(test::fileBytes(folder / "p.bin"), test::fileBytes(TESSELER_GENERATED_PACKAGE_FILE));
    EXPECT_EQ(test::fileBytes(folder / "c.txt"),
              test::fileBytes(TESSELER_GENERATED_CATALOGUE_FILE));
}

} // namespace
} // namespace tesseler
