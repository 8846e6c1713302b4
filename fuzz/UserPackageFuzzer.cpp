// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// User package files: the factory package with edits of any kind, checked as at every start and
// before every download, and what a damaged one still holds carried over into a fresh copy.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "presets/PresetStore.h"
#include "presets/Presets.h"
#include "presets/UserPackageCheck.h"

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

using namespace tesseler;

namespace {

// The factory data that user packages are checked against, made once and never changed.
struct FactoryData {
    std::vector<std::uint8_t> package = PresetStore::factoryPackageBytes();
    Presets factory = [this] {
        Presets read;
        if (read.readDirectory(package) != Presets::DirectoryRead::Found)
            std::abort();
        return read;
    }();
    UserPackageCheck check{package, factory};
    std::set<std::pair<std::int32_t, std::int32_t>> programs = [this] {
        std::set<std::pair<std::int32_t, std::int32_t>> pairs;
        for (const PresetEntry& entry : factory.entries)
            pairs.emplace(entry.offset, entry.size);
        return pairs;
    }();
    std::size_t entriesAt = factory.directoryPosition + Presets::headerSize;
    std::size_t entriesEnd = entriesAt + Presets::entrySize * factory.entries.size();
};

const FactoryData& factoryData() {
    static const FactoryData data;
    return data;
}

std::span<std::uint8_t, Presets::entrySize> entryBytes(std::vector<std::uint8_t>& bytes,
                                                       std::size_t at) {
    return std::span(bytes).subspan(at).first<Presets::entrySize>();
}

// The edits the input asks for, one after the other: a kind byte and its operands. The bytes are
// made in one buffer kept for the process, as a fresh one per input would cost more than the
// check itself.
const std::vector<std::uint8_t>& editedPackage(FuzzInput& in, const FactoryData& f) {
    static std::vector<std::uint8_t> bytes;
    bytes.reserve(f.package.size() + 4096);
    bytes.assign(f.package.begin(), f.package.end());
    const std::size_t slots = f.factory.entries.size();
    while (!in.empty()) {
        switch (in.byte() % 4) {
        case 0: { // one byte anywhere
            const std::uint32_t at = in.word();
            const std::uint8_t value = in.byte();
            if (!bytes.empty())
                bytes[at % bytes.size()] = value;
            break;
        }
        case 1: { // one entry: another factory program, any offset and size, or any slot word
            const std::size_t k = (in.byte() | std::size_t{in.byte()} << 8) % slots;
            const std::uint8_t how = in.byte() % 3;
            const std::size_t from = (in.byte() | std::size_t{in.byte()} << 8) % slots;
            const std::uint32_t word = in.word();
            const std::size_t at = f.entriesAt + Presets::entrySize * k;
            if (at + Presets::entrySize > bytes.size())
                break;
            PresetEntry entry = Presets::decodeEntry(entryBytes(bytes, at));
            if (how == 0) {
                entry.offset = f.factory.entries[from].offset;
                entry.size = f.factory.entries[from].size;
            } else if (how == 1) {
                entry.offset = static_cast<std::int32_t>(word);
                entry.size = static_cast<std::int16_t>(from);
            } else {
                entry.bank = static_cast<std::int32_t>(word) >> 7;
                entry.program = static_cast<std::int32_t>(word & 127);
            }
            Presets::encodeEntry(entry, entryBytes(bytes, at));
            break;
        }
        case 2: { // cut or extended
            const std::uint32_t length = in.word();
            bytes.resize(length % (f.package.size() + 4096), in.byte());
            break;
        }
        case 3: { // one byte of the directory's entries
            const std::uint32_t at = in.word();
            const std::uint8_t value = in.byte();
            const std::size_t position = f.entriesAt + at % (f.entriesEnd - f.entriesAt);
            if (position < bytes.size())
                bytes[position] = value;
            break;
        }
        }
    }
    return bytes;
}

// What a valid user package is, told apart from the check's own reading.
bool isFactoryImageWithFactoryPrograms(const FactoryData& f, std::span<const std::uint8_t> bytes) {
    if (bytes.size() != f.package.size() ||
        !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(f.entriesAt),
                    f.package.begin()) ||
        !std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(f.entriesEnd), bytes.end(),
                    f.package.begin() + static_cast<std::ptrdiff_t>(f.entriesEnd)))
        return false;
    for (std::size_t k = 0; k < f.factory.entries.size(); ++k) {
        const PresetEntry entry = Presets::decodeEntry(
            bytes.subspan(f.entriesAt + Presets::entrySize * k).first<Presets::entrySize>());
        const PresetEntry& slot = f.factory.entries[k];
        if (entry.bank != slot.bank || entry.program != slot.program ||
            !f.programs.contains({entry.offset, entry.size}))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FactoryData& f = factoryData();
    FuzzInput in(data, size);
    const std::vector<std::uint8_t>& bytes = editedPackage(in, f);

    const auto finding = f.check.check(bytes);
    fuzzCheck(finding.has_value() != isFactoryImageWithFactoryPrograms(f, bytes),
              "exactly the factory image with factory programs in factory slots passes");

    const UserPackageCheck::CarriedOver carried =
        f.check.carryOver(Presets::readEntriesLeniently(bytes));
    const std::vector<std::uint8_t> fresh = f.check.packageWith(carried.arrangement);
    fuzzCheck(!f.check.check(fresh), "a fresh copy with what was carried over is valid");
    if (!finding)
        fuzzCheck(fresh == bytes && carried.slots == f.factory.entries.size(),
                  "a valid file is carried over whole");
    return 0;
}
