// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Builds the stand-in factory package and catalogue, and turns data files into C++ sources that
// the core library compiles in. Everything is derived from fixed tables and a fixed seed, so two
// runs give the same bytes on every machine.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t packageHeaderSize = 16;
constexpr std::size_t imageSize = 0xE0000;
constexpr std::uint32_t baseAddress = 0x07F20000;
constexpr std::size_t directoryImageOffset = 0x30000;
constexpr std::size_t directoryPosition = packageHeaderSize + directoryImageOffset;
constexpr std::uint32_t statsWord1 = 0;
constexpr std::uint32_t statsWord3 = 65115212;
constexpr std::string_view setName = "Tavrin-Olvane Factory Set 1.0.4";
constexpr std::size_t entryCount = 203;
constexpr std::int32_t firstDataOffset = 128 + 10 * entryCount; // right behind the entries
constexpr std::int32_t dataEnd = 700080;
constexpr std::size_t catalogueSize = 3890;

static_assert(setName.size() == 31);
static_assert(firstDataOffset == 2158);

struct Slot {
    std::int32_t bank;
    std::int32_t program;
    std::string_view name;
};

// Entries whose place in the directory and data are pinned.
struct PinnedEntry {
    std::size_t index;
    std::int32_t offset;
    std::int32_t size;
    std::int32_t bank;
    std::int32_t program;
};
constexpr std::array<PinnedEntry, 3> pinned{{
    {0, 2158, 12, 7, 38},
    {2, 5018, 1, 128, 100},
    {47, 0x61D74, 0x160, 7, 0},
}};

constexpr std::array<std::string_view, 64> bank7Names{
    "Grand Piano",
    "Bright Grand",
    "Stage Piano",
    "Upright Piano",
    "Tine Electric Piano",
    "FM Electric Piano",
    "Wurly Electric",
    "Clavinet Funk",
    "Vintage Organ",
    "Jazz Organ",
    "Rock Organ",
    "Pipe Organ",
    "Pad Strings",
    "Strings, Warm",
    "Chamber Strings",
    "Pizzicato Ensemble",
    "Brass Section",
    "Soft Brass",
    "Sax Section",
    "Flute Duo",
    "Choir Pad",
    "Vox Pad",
    "Analog Lead",
    "Sync Lead",
    "Saw Lead",
    "Square Lead",
    "Fat Synth Bass",
    "Sub Synth Bass",
    "Acid Synth Bass",
    "Upright Bass",
    "Jazz Bass",
    "Rock Bass",
    "Steel Strum",
    "Nylon Pluck",
    "Twelve Strings",
    "Funk Guitar",
    "Crunch Guitar",
    "Lead Guitar",
    "Mallet Mix",
    "Bell Pad",
    "Glass Pad",
    "Dream Pad",
    "Motion Pad",
    "Sweep Strings",
    "Harp Gliss",
    "Celesta Box",
    "Piano & Strings",
    "Piano, Layered",
    "Piano & Pad",
    "E.Piano & Strings",
    "Organ & Strings",
    "Brass & Strings",
    "Big Band",
    "Orchestra",
    "Ambient Keys",
    "Soft Keys",
    "Pop Synth",
    "Trance Pad",
    "Hoover",
    "Pluck Synth",
    "Arp Synth",
    "Noise Effects",
    "Wind Effects",
    "Rain Effects",
};

constexpr std::array<std::string_view, 128> bank0Names{
    "Piano 1",
    "Piano 2",
    "Piano 3",
    "Honky-tonk Piano",
    "E.Piano 1",
    "E.Piano 2",
    "Harpsichord",
    "Clavinet",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Santur",
    "Organ 1",
    "Organ 2",
    "Organ 3",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Bandoneon",
    "Nylon Guitar",
    "Steel Guitar",
    "Jazz Guitar",
    "Clean Guitar",
    "Muted Guitar",
    "Overdrive Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    "Acoustic Bass",
    "Finger Bass",
    "Picked Bass",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Harp",
    "Timpani",
    "Strings",
    "Slow Strings",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass 1",
    "Synth Brass 1",
    "Synth Brass 2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Bottle Blow",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Square Wave",
    "Saw Wave",
    "Synth Calliope",
    "Chiffer Lead",
    "Charang",
    "Solo Voice",
    "5th Saw Wave",
    "Bass & Lead",
    "Fantasia",
    "Warm Pad",
    "Polysynth",
    "Space Voice",
    "Bowed Glass",
    "Metal Pad",
    "Halo Pad",
    "Sweep Pad",
    "Ice Rain",
    "Soundtrack",
    "Crystal",
    "Atmosphere",
    "Brightness",
    "Goblin",
    "Echo Drops",
    "Star Theme",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bagpipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird",
    "Telephone",
    "Helicopter",
    "Applause",
    "Gun Shot",
};

constexpr std::array<Slot, 11> drumSlots{{
    {128, 0, "Standard Kit"},
    {128, 8, "Room Kit"},
    {128, 16, "Power Kit"},
    {128, 24, "Electronic Kit"},
    {128, 25, "Analog Drum Kit"},
    {128, 32, "Jazz Kit"},
    {128, 40, "Brush Kit"},
    {128, 48, "Orchestra Kit"},
    {128, 56, "Sound Effects Kit"},
    {128, 100, ""},
    {128, 127, "Legacy Drum Kit"},
}};

// xorshift32: small, fixed and the same everywhere.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

struct Entry {
    std::int32_t offset = 0;
    std::int32_t size = 0;
    Slot slot{};
};

void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

std::vector<Slot> allSlots() {
    std::vector<Slot> slots;
    slots.reserve(64 + 128 + drumSlots.size());
    for (std::int32_t p = 0; p < 64; ++p) {
        slots.push_back({7, p, bank7Names[p]});
    }
    for (std::int32_t p = 0; p < 128; ++p) {
        slots.push_back({0, p, bank0Names[p]});
    }
    slots.insert(slots.end(), drumSlots.begin(), drumSlots.end());
    return slots;
}

// Offsets strictly rising between the pinned ones; the data of the last program ends at dataEnd.
std::vector<std::int32_t> makeOffsets(Sequence& random) {
    std::vector<std::int32_t> offsets(entryCount, -1);
    for (const auto& p : pinned) {
        offsets[p.index] = p.offset;
    }
    std::vector<std::pair<std::size_t, std::int32_t>> anchors;
    anchors.reserve(pinned.size() + 1);
    for (const auto& p : pinned) {
        anchors.emplace_back(p.index, p.offset);
    }
    anchors.emplace_back(entryCount, dataEnd);
    for (std::size_t a = 0; a + 1 < anchors.size(); ++a) {
        const auto [from, fromOffset] = anchors[a];
        const auto [to, toOffset] = anchors[a + 1];
        const std::size_t gaps = to - from;
        std::vector<std::uint32_t> weights(gaps);
        std::uint64_t total = 0;
        for (auto& w : weights) {
            w = 64 + random.next() % 192;
            total += w;
        }
        const std::int64_t span = toOffset - fromOffset;
        std::uint64_t running = 0;
        for (std::size_t g = 0; g + 1 < gaps; ++g) {
            running += weights[g];
            offsets[from + g + 1] =
                fromOffset + static_cast<std::int32_t>(span * static_cast<std::int64_t>(running) /
                                                       static_cast<std::int64_t>(total));
        }
    }
    return offsets;
}

std::vector<Entry> makeEntries(Sequence& random) {
    std::vector<Slot> free = allSlots();
    std::vector<Entry> entries(entryCount);
    for (const auto& p : pinned) {
        auto it = std::find_if(free.begin(), free.end(), [&](const Slot& s) {
            return s.bank == p.bank && s.program == p.program;
        });
        entries[p.index].slot = *it;
        entries[p.index].size = p.size;
        free.erase(it);
    }
    // Fisher-Yates with the fixed sequence.
    for (std::size_t i = free.size(); i > 1; --i) {
        std::swap(free[i - 1], free[random.next() % i]);
    }
    const std::vector<std::int32_t> offsets = makeOffsets(random);
    auto next = free.begin();
    for (std::size_t k = 0; k < entryCount; ++k) {
        entries[k].offset = offsets[k];
        if (entries[k].size == 0) {
            entries[k].slot = *next++;
            const std::int32_t end = k + 1 < entryCount ? offsets[k + 1] : dataEnd;
            entries[k].size = std::max(1, (end - offsets[k]) / 24);
        }
    }
    return entries;
}

std::vector<std::uint8_t> makePackage(const std::vector<Entry>& entries, Sequence& random) {
    std::vector<std::uint8_t> bytes(packageHeaderSize + imageSize);
    for (std::size_t i = packageHeaderSize; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(random.next() >> 24);
    }
    const std::string_view magic = "PKG~";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    putWord(bytes, 4, baseAddress);
    putWord(bytes, 8, 0);
    putWord(bytes, 12, 0);

    // The directory magic must be found where it is, and nowhere else.
    const std::string_view rz = "Rz4k";
    for (std::size_t i = 0; i + rz.size() <= bytes.size(); ++i) {
        if (std::equal(rz.begin(), rz.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
            bytes[i] ^= 0x80;
        }
    }

    const std::size_t p = directoryPosition;
    std::copy(rz.begin(), rz.end(), bytes.begin() + p);
    putWord(bytes, p + 4, statsWord1);
    putWord(bytes, p + 8, static_cast<std::uint32_t>(entries.size()));
    putWord(bytes, p + 12, statsWord3);
    std::fill(bytes.begin() + p + 16, bytes.begin() + p + 128, 0);
    std::copy(setName.begin(), setName.end(), bytes.begin() + p + 16);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::size_t at = p + 128 + 10 * k;
        const Entry& e = entries[k];
        putWord(bytes, at, static_cast<std::uint32_t>(e.offset));
        bytes[at + 4] = static_cast<std::uint8_t>(e.size);
        bytes[at + 5] = static_cast<std::uint8_t>(e.size >> 8);
        putWord(bytes, at + 6,
                static_cast<std::uint32_t>(e.slot.program & 127) |
                    (static_cast<std::uint32_t>(e.slot.bank) << 7));
    }
    return bytes;
}

std::string makeCatalogue(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& e : entries) {
        text += std::to_string(e.offset);
        text += ',';
        text += e.slot.name;
        text += "\r\n";
    }
    return text;
}

void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

int generate(const std::string& packagePath, const std::string& cataloguePath) {
    Sequence random(0x7E5E11E5u);
    const std::vector<Entry> entries = makeEntries(random);
    const std::vector<std::uint8_t> package = makePackage(entries, random);
    const std::string catalogue = makeCatalogue(entries);
    if (catalogue.size() != catalogueSize) {
        std::cerr << "catalogue has " << catalogue.size() << " bytes, expected " << catalogueSize
                  << '\n';
        return 1;
    }
    writeFile(packagePath, package.data(), package.size());
    writeFile(cataloguePath, catalogue.data(), catalogue.size());
    return 0;
}

// Writes a source file that defines `std::span<const unsigned char> tesseler::embedded::NAME()`.
int embed(const std::string& inputPath, const std::string& outputPath, const std::string& name) {
    std::ifstream in(inputPath, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << inputPath << '\n';
        return 1;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    std::string text = "// Generated from " + inputPath +
                       "; do not edit.\n#include <span>\n\nnamespace tesseler::embedded {\n";
    if (bytes.empty()) {
        text += "std::span<const unsigned char> " + name + "() { return {}; }\n";
    } else {
        text += "namespace {\nconst unsigned char data[" + std::to_string(bytes.size()) + "] = {\n";
        char hex[8];
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%u,", static_cast<unsigned>(bytes[i]));
            text += hex;
            if (i % 32 == 31) {
                text += '\n';
            }
        }
        text += "};\n} // namespace\n\nstd::span<const unsigned char> " + name +
                "() { return {data, sizeof data}; }\n";
    }
    text += "} // namespace tesseler::embedded\n";
    writeFile(outputPath, text.data(), text.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "generate") {
            return generate(args[1], args[2]);
        }
        if (args.size() == 4 && args[0] == "embed") {
            return embed(args[1], args[2], args[3]);
        }
        std::cerr << "usage: tesseler-factory-data generate PACKAGE CATALOGUE\n"
                     "       tesseler-factory-data embed INPUT OUTPUT.cpp FUNCTION\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tesseler-factory-data: " << e.what() << '\n';
        return 1;
    }
}
