// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Writes the small starting inputs of every fuzz target, cut from the factory package and
// catalogue that get embedded: tesseler-fuzz-seeds PACKAGE CATALOGUE OUTPUT_FOLDER
#include "firmware/FirmwareDownloader.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"
#include "presets/PresetStore.h"
#include "presets/Presets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace tesseler;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Opened in binary mode, so CR and LF pairs and zero bytes arrive as they are on disk. A path that
// cannot be opened throws, and main turns that into exit code 1.
Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // The empty braces make the end-of-stream iterator, so the whole file is copied, and an empty
    // file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A literal becomes a string_view that stops before its terminating zero, so no stray zero byte
// ends up in a seed.
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A braced part is a list of byte values: {2, 1} means the bytes 2 and 1, not two bytes of value
// 1. Bytes(8, 0xAB) in round brackets, as used below, does mean eight equal bytes.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Low byte first on any host: 2158 is 0x086E and becomes 6E 08 00 00.
Bytes le32(std::uint32_t w) {
    return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

// Holds just the output root, so one const writer can be shared by all the seed functions. Each
// target gets its own folder under that root.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

    void write(const std::string& target, const std::string& name, const Bytes& bytes) const {
        const fs::path folder = root_ / target;
        // Succeeds when the folder is already there, which happens from a target's second seed on.
        fs::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // One test covers both steps: a stream that failed to open stays failed through write.
        if (!out)
            throw std::runtime_error("cannot write " + (folder / name).string());
    }

private:
    fs::path root_;
};

// Finds the directory in the factory package and cuts or rebuilds it into small inputs. Throwing
// when it is not found also serves userPackageSeeds, which reads the same package afterwards.
void directorySeeds(const SeedWriter& seeds, const Bytes& package) {
    Presets factory;
    if (factory.readDirectory(package) != Presets::DirectoryRead::Found)
        throw std::runtime_error("the package holds no directory");
    const std::size_t p = factory.directoryPosition;
    // One past the last entry: the header, then a fixed number of bytes for each entry, with
    // nothing between them.
    const std::size_t end = p + Presets::headerSize + Presets::entrySize * factory.entries.size();
    // A few bytes before the magic, so the search has something to skip.
    seeds.write("read-directory", "factory-directory",
                Bytes(package.begin() + static_cast<std::ptrdiff_t>(p - 8),
                      package.begin() + static_cast<std::ptrdiff_t>(end + 16)));
    const Bytes header(package.begin() + static_cast<std::ptrdiff_t>(p),
                       package.begin() + static_cast<std::ptrdiff_t>(p + Presets::headerSize));
    Bytes empty = header;
    // Bytes 8 to 11 of the header are the entry count. At zero, the header alone is a complete
    // directory.
    std::fill(empty.begin() + 8, empty.begin() + 12, 0);
    seeds.write("read-directory", "empty-directory", empty);
    Bytes twice = header;
    // The temporary from le32 lives until the end of this statement, so its iterator stays valid
    // for the copy. The count becomes 2, to match the two entries joined on below.
    std::copy_n(le32(2).begin(), 4, twice.begin() + 8);
    // Ten bytes: a 32-bit word, a 16-bit size of 12, and the slot word. 934 is 7 * 128 + 38, so
    // the slot is bank 7, program 38. Using this entry twice is what makes the directory repeat a
    // slot.
    const Bytes entry = join({le32(2158), {12, 0}, le32(934)});
    seeds.write("read-directory", "repeated-slot", join({twice, entry, entry}));

    // The factory arrangement as an arrangement file, and one slot given another program.
    std::string lines;
    // Both halves of a line name the same slot, for example "7,38,7,38", so the file maps each
    // slot to its own program.
    for (const PresetEntry& e : PresetStore::sortedForDisplay(factory))
        lines += std::to_string(e.bank) + ',' + std::to_string(e.program) + ',' +
                 std::to_string(e.bank) + ',' + std::to_string(e.program) + "\r\n";
    seeds.write("load-arrangement", "factory", text(lines));
    // These lines vary the form more than the content: blanks before and after numbers, a fifth
    // field, a missing fourth field, negative numbers, and 128 in the third field, one above the
    // largest program number.
    seeds.write("load-arrangement", "edge-lines",
                text(" 7, 0,7,38\r\n7 ,1,7,1\r\n7,2,7,38,99\n7,3,7\r\n1,0,7,0\r\n"
                     "7,4,-1,-1\r\n7,5,0,0\r\n7,5,128,0\r\n"));
}

// Edit lists for the user package target: the assignment `7:0 from 7:38`, then the damage a
// file can come to.
void userPackageSeeds(const SeedWriter& seeds, const Bytes& package) {
    Presets factory;
    // The result needs no test here: main runs directorySeeds first on the same package, and that
    // throws unless the directory is found. Keep that order.
    factory.readDirectory(package);
    // Gives the position in directory order, not in the display order used for the arrangement
    // seed, because an edit addresses an entry by its index in the package.
    const auto indexOf = [&](std::int32_t bank, std::int32_t program) {
        const auto it =
            std::find_if(factory.entries.begin(), factory.entries.end(), [&](const PresetEntry& e) {
                return e.bank == bank && e.program == program;
            });
        if (it == factory.entries.end())
            throw std::runtime_error("the package has no slot " + std::to_string(bank) + ":" +
                                     std::to_string(program));
        return static_cast<std::size_t>(it - factory.entries.begin());
    };
    // Keeps the low 16 bits, so an index must stay below 65536. 300 becomes 2C 01.
    const auto le16 = [](std::size_t n) {
        return Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    };
    // An entry edit is always ten bytes: the leading 1, two for the entry, one for how, two for
    // the source entry and four for the word. Fields that a given edit has no use for are still
    // written, as zeros, to keep what follows in step.
    const auto entryEdit = [&](std::size_t k, std::uint8_t how, std::size_t from,
                               std::uint32_t word) {
        return join({{1}, le16(k), {how}, le16(from), le32(word)});
    };
    const Bytes assigned = entryEdit(indexOf(7, 0), 0, indexOf(7, 38), 0);
    const auto size = static_cast<std::uint32_t>(package.size());
    // An empty edit list, so this seed is a file of zero bytes.
    seeds.write("user-package", "factory", {});
    seeds.write("user-package", "assigned", assigned);
    seeds.write("user-package", "cut", join({assigned, {2}, le32(307216), {0}}));
    seeds.write("user-package", "extended", join({assigned, {2}, le32(size + 1024), {0xFF}}));
    // The subtraction cannot wrap, because main refuses a package shorter than its header and two
    // blocks.
    seeds.write("user-package", "program-data", join({assigned, {0}, le32(size - 1000), {0x5A}}));
    // The last entry is given the word 7 << 7, which is 896, or bank 7, program 0. That slot
    // already belongs to the entry that indexOf(7, 0) found.
    seeds.write("user-package", "repeated-slot",
                join({assigned, entryEdit(factory.entries.size() - 1, 2, 0, 7u << 7)}));
}

void catalogueSeeds(const SeedWriter& seeds, const Bytes& catalogue) {
    seeds.write("parse-catalogue", "factory", catalogue);
    // By the rules in ParseCatalogueFuzzer.cpp, 5018 gets an empty name, 2158 gets "Name, with
    // comma" and 12 gets "Digits then letters". The line without a comma is skipped, the second
    // name for 2158 is ignored, the run of line ends counts as one, and -7 is read although no
    // line end follows it.
    seeds.write("parse-catalogue", "edge-lines",
                text("5018,\r\n  2158,Name, with comma\r\n12ab,Digits then letters\r\nno comma\r\n"
                     "2158,Second name\r\r\n\n-7,Last line"));
}

void firmwareSeeds(const SeedWriter& seeds, const Bytes& package) {
    const auto header = Bytes(package.begin(), package.begin() + PkgFirmware::headerSize);
    // Copies the first count blocks of the image. The length test in main covers two blocks, so a
    // larger count here needs a larger minimum there.
    const auto blocks = [&](std::size_t count) {
        return Bytes(package.begin() + PkgFirmware::headerSize,
                     package.begin() +
                         static_cast<std::ptrdiff_t>(PkgFirmware::headerSize +
                                                     count * FirmwareFrame::blockSize));
    };
    seeds.write("pkg-firmware", "two-blocks", join({header, blocks(2)}));
    // A base one block below an erase boundary: the erase record moves to the second frame.
    seeds.write("pkg-firmware", "unaligned-base",
                join({text("PKG~"), le32(0x07F20000 - 1024), Bytes(8, 0xAB), blocks(2)}));
    // 1000 bytes are not a whole number of blocks, so the header is good and the image is refused.
    // The header-only seed is refused for the same part, its image being empty.
    seeds.write("pkg-firmware", "ragged-image", join({header, Bytes(1000, 0xFF)}));
    seeds.write("pkg-firmware", "header-only", header);
}

// Five bytes ahead of the frame data. The address must be the one the frame was built for: base
// for the first block, base plus one block for the second.
Bytes frameCheckPrefix(std::uint32_t address) {
    return join({{1}, le32(address)});
}

void frameSeeds(const SeedWriter& seeds, const Bytes& package) {
    // The top byte is made unsigned before its shift, since a value of 0x80 or more would
    // otherwise move into the sign bit of an int. The lower three fit an int as they are.
    const std::uint32_t base = package[4] | package[5] << 8 | package[6] << 16 |
                               static_cast<std::uint32_t>(package[7]) << 24;
    // A view into the package, not a copy, so package must outlive it. Only blocks 0 and 1 are
    // certain to exist.
    const auto block = [&](std::size_t k) {
        return std::span<const std::uint8_t, FirmwareFrame::blockSize>(
            package.data() + PkgFirmware::headerSize + k * FirmwareFrame::blockSize,
            FirmwareFrame::blockSize);
    };
    // Whether a frame carries an erase record follows from its address alone, so the seed names
    // below hold for a package whose base lies on an erase boundary.
    const FirmwareFrame first(block(0), base);
    const FirmwareFrame second(block(1), base + FirmwareFrame::blockSize);
    seeds.write("frame-check", "erase-frame", join({frameCheckPrefix(base), first.bytes()}));
    seeds.write("frame-check", "plain-frame",
                join({frameCheckPrefix(base + FirmwareFrame::blockSize), second.bytes()}));
    // The second frame as the host's messages.
    Bytes messages = frameCheckPrefix(base + FirmwareFrame::blockSize);
    const auto bytes = std::span(second.bytes());
    // The messages follow each other without separators after a single prefix. The last one
    // carries whatever is left, so the subspan never reaches past the frame.
    for (std::size_t at = 0; at < bytes.size(); at += FirmwareDownloader::chunkBytes) {
        const auto message = FirmwareDownloader::encodeMessage(
            bytes.subspan(at, std::min(FirmwareDownloader::chunkBytes, bytes.size() - at)));
        messages.insert(messages.end(), message.begin(), message.end());
    }
    seeds.write("frame-check", "frame-messages", messages);
}

// A received part: its length, then its bytes.
Bytes part(const Bytes& bytes) {
    // The length takes one byte, so a part can hold at most 255 bytes.
    return join({{static_cast<std::uint8_t>(bytes.size())}, bytes});
}

void midiSeeds(const SeedWriter& seeds) {
    using KS = KeyboardSettings;
    const auto accepted = KS::statusReply(KS::frameAccepted);
    const Bytes acceptedBytes(accepted.begin(), accepted.end());
    const auto identity = KS::identityReply(KS::olvaneModelCode);
    const Bytes identityBytes(identity.begin(), identity.end());
    const auto ready = KS::statusReply(KS::loaderReady);
    // Steps: 0 request, 1 received part, 2 read, 3 judge.
    seeds.write("download-reply", "frame-reply", join({{0, 1}, part(acceptedBytes), {2}}));
    // Cuts the reply so that the first read sees only its opening two bytes. The end arrives as a
    // second part, then comes another read and the judging.
    seeds.write("download-reply", "split-reply",
                join({{0, 1}, part({0xF0, 0x22}), {2, 1}, part({0xF7}), {2, 3}}));
    // Two full rounds of request, part, judge and read, with the judging ahead of the read. The
    // identity answers the first request and the loader's status the second.
    seeds.write("download-reply", "identity-then-loader",
                join({{0, 1},
                      part(identityBytes),
                      {3, 2, 0, 1},
                      part(Bytes(ready.begin(), ready.end())),
                      {3, 2}}));
    // The second part begins a new message without ending it, and it arrives before the first
    // read, behind a complete reply.
    seeds.write("download-reply", "late-bytes",
                join({{0, 1}, part(acceptedBytes), {1}, part({0xF0, 0x7E}), {2}}));

    // Sixteen bytes: three in front, twelve characters of text, and the closing F7.
    const Bytes report = join({{0xF0, KS::manufacturerId, 0x00}, text("Olvane 2.04 "), {0xF7}});
    seeds.write("report-reply", "one-part", part(report));
    // The same sixteen bytes in pieces of 5, 10 and 1, so the first cut falls inside the text and
    // the closing byte comes alone.
    seeds.write("report-reply", "three-parts",
                join({part(Bytes(report.begin(), report.begin() + 5)),
                      part(Bytes(report.begin() + 5, report.end() - 1)), part({0xF7})}));
    // The first message has nothing between its start and end bytes; the second has a zero in the
    // middle of its text.
    seeds.write("report-reply", "short-and-zero",
                join({part({0xF0, 0xF7}), part({0xF0, 'a', 0x00, 'b', 0xF7})}));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PACKAGE CATALOGUE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const Bytes package = readAll(argv[1]);
        const Bytes catalogue = readAll(argv[2]);
        // Must come before any seed is cut: the seed functions take the header and the first two
        // blocks without testing the length again.
        if (package.size() < PkgFirmware::headerSize + 2 * FirmwareFrame::blockSize)
            throw std::runtime_error("the package is too short");
        const SeedWriter seeds{fs::path(argv[3])};
        directorySeeds(seeds, package);
        userPackageSeeds(seeds, package);
        catalogueSeeds(seeds, catalogue);
        firmwareSeeds(seeds, package);
        frameSeeds(seeds, package);
        midiSeeds(seeds);
    } catch (const std::exception& error) {
        // Seeds written before the failure stay in the output folder; the exit code tells the
        // caller that the set is incomplete. A wrong argument count gives 2 instead.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
