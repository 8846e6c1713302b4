// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Program directories from arbitrary bytes: the user package file is read this way at every start,
// and a damaged one leniently for what it still holds.
#include "FuzzCheck.h"
#include "presets/Presets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

using namespace tesseler;

namespace {

// Each byte is widened to 32 bits before its shift, so the top one cannot reach a sign bit. The
// caller must have made sure that four bytes are there; they need no alignment.
std::uint32_t wordAt(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

// A target that no read may leave half-changed.
Presets sentinel() {
    Presets presets;
    presets.entries = {PresetEntry{1234, 5, 99, 98}};
    presets.directoryPosition = 0xDEAD;
    presets.statsWord1 = 0x1111;
    presets.statsWord3 = 0x3333;
    return presets;
}

// How readDirectory took the bytes.
enum class Outcome { Missing, Truncated, Duplicate, Found };

// Runs the strict read and compares it with what the raw bytes say, using the magic position the
// caller found on its own. The outcome returned tells checkLenientRead whether the two ways of
// reading must agree.
Outcome checkReadDirectory(const std::uint8_t* data, std::size_t size,
                           std::optional<std::size_t> magicAt) {
    const std::span<const std::uint8_t> bytes(data, size);
    Presets presets = sentinel();
    // Has no value until readDirectory returns. Every path through the catch block leaves the
    // function, so the code below never uses it unset.
    Presets::DirectoryRead read;
    try {
        read = presets.readDirectory(bytes);
    } catch (const Presets::Duplicate& duplicate) {
        fuzzCheck(magicAt.has_value(), "a duplicate is only raised inside a directory");
        const Presets before = sentinel();
        // directoryPosition is left out on purpose of this check: after a duplicate only the
        // entries and the two statistics words must be unchanged, while a missing or truncated
        // directory is compared whole.
        fuzzCheck(presets.entries == before.entries && presets.statsWord1 == before.statsWord1 &&
                      presets.statsWord3 == before.statsWord3,
                  "a duplicate leaves entries and statistics words as they were");
        // The slot raised is the first one in directory order that repeats an earlier one.
        const std::size_t count = wordAt(data + *magicAt + 8);
        std::set<std::pair<std::int32_t, std::int32_t>> seen;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t at = *magicAt + Presets::headerSize + Presets::entrySize * k;
            // Must come before the entry is decoded. The count is a raw 32-bit word from the
            // input, and this check stops the loop from running past the end.
            fuzzCheck(at + Presets::entrySize <= size, "a duplicate is raised before the end");
            const PresetEntry entry =
                Presets::decodeEntry(bytes.subspan(at).first<Presets::entrySize>());
            // emplace reports false when the slot is already in the set. For the repeated-slot
            // seed, entry 0 adds 7:38 and entry 1 fails, so the exception must carry bank 7,
            // program 38.
            if (!seen.emplace(entry.bank, entry.program).second) {
                fuzzCheck(entry.bank == duplicate.bank && entry.program == duplicate.program,
                          "the duplicate carries the first repeated slot");
                return Outcome::Duplicate;
            }
        }
        // Reached when all counted entries have different slots. The check aborts, so the return
        // after it only completes the function.
        fuzzCheck(false, "a duplicate is raised only for a repeated slot");
        return Outcome::Duplicate;
    }

    if (read != Presets::DirectoryRead::Found) {
        fuzzCheck(presets == sentinel(), "a missing or truncated directory changes nothing");
        // Comparing two truth values tests both directions: no magic must give Missing, and a
        // magic must never give it.
        fuzzCheck((read == Presets::DirectoryRead::Missing) == !magicAt.has_value(),
                  "missing exactly when there is no magic");
        if (read == Presets::DirectoryRead::Truncated) {
            const std::size_t available = size - *magicAt;
            // The count lies in bytes 8 to 11, so it is read only from a whole header. 64 bits
            // keep the product below from wrapping, even for the largest count.
            const std::uint64_t count = available >= 16 ? wordAt(data + *magicAt + 8) : 0;
            // With 36 bytes from the magic on, two entries need 16 + 2 * 10 = 36 and fit, while
            // three need 46 and are truncated. A count of zero behind a whole header is never
            // truncated.
            fuzzCheck(
                available < 16 ||
                    (count > 0 && Presets::headerSize + Presets::entrySize * count > available),
                "truncated only when the header or the entries run past the end");
            return Outcome::Truncated;
        }
        return Outcome::Missing;
    }

    fuzzCheck(magicAt.has_value() && presets.directoryPosition == *magicAt,
              "the directory is the first magic");
    const std::uint8_t* directory = data + *magicAt;
    fuzzCheck(presets.statsWord1 == wordAt(directory + 4) &&
                  presets.statsWord3 == wordAt(directory + 12),
              "statistics words come from the header");
    fuzzCheck(presets.entries.size() == wordAt(directory + 8), "one entry per counted slot");

    std::set<std::pair<std::int32_t, std::int32_t>> slots;
    for (std::size_t k = 0; k < presets.entries.size(); ++k) {
        const PresetEntry& entry = presets.entries[k];
        // The counterpart of the duplicate branch: a repeated slot must raise, so it may not come
        // back as Found.
        fuzzCheck(slots.emplace(entry.bank, entry.program).second, "no slot twice");
        fuzzCheck(entry.program >= 0 && entry.program <= 127, "programs are 0 to 127");
        fuzzCheck(entry.size >= -32768 && entry.size <= 32767, "sizes are 16-bit");
        // Writing an entry back gives the bytes it was read from.
        std::array<std::uint8_t, Presets::entrySize> encoded{};
        Presets::encodeEntry(entry, encoded);
        // Compares the full entry, so a bit that decoding dropped or changed would show up here.
        fuzzCheck(std::equal(encoded.begin(), encoded.end(),
                             directory + Presets::headerSize + Presets::entrySize * k),
                  "an entry re-encodes to its own bytes");
    }
    return Outcome::Found;
}

// What a damaged user package file still says of its arrangement.
void checkLenientRead(const std::uint8_t* data, std::size_t size,
                      std::optional<std::size_t> magicAt, Outcome outcome) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::vector<PresetEntry> entries = Presets::readEntriesLeniently(bytes);
    std::size_t expected = 0;
    // Without a magic or a whole header the expected number stays zero, and the lenient read must
    // return an empty list.
    if (magicAt && size - *magicAt >= Presets::headerSize) {
        // The division drops a partly cut entry. With 25 bytes behind the header and a count of 3,
        // two whole entries are held, so two are expected.
        const std::size_t held = (size - *magicAt - Presets::headerSize) / Presets::entrySize;
        expected = std::min<std::size_t>(wordAt(data + *magicAt + 8), held);
    }
    fuzzCheck(entries.size() == expected, "every whole counted entry is read, no more");
    for (std::size_t k = 0; k < entries.size(); ++k) {
        std::array<std::uint8_t, Presets::entrySize> encoded{};
        Presets::encodeEntry(entries[k], encoded);
        // magicAt is certain to have a value here: without one the size check above allows no
        // entries, and the loop does not run.
        fuzzCheck(std::equal(encoded.begin(), encoded.end(),
                             data + *magicAt + Presets::headerSize + Presets::entrySize * k),
                  "a leniently read entry re-encodes to its own bytes");
    }
    // The other outcomes have no strict result to compare with. A directory with a repeated slot
    // still yields all its whole entries leniently, both copies included.
    if (outcome == Outcome::Found) {
        Presets presets;
        presets.readDirectory(bytes);
        fuzzCheck(entries == presets.entries, "a whole directory reads the same either way");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first magic that leaves at least one byte behind it.
    std::optional<std::size_t> magicAt;
    // Adding to p avoids size - 4, which would wrap for inputs under four bytes. An input that is
    // just the four magic bytes has no match here, so the strict read must call it Missing.
    for (std::size_t p = 0; p + 4 < size; ++p) {
        if (std::memcmp(data + p, Presets::magic, 4) == 0) {
            magicAt = p;
            break;
        }
    }
    const Outcome outcome = checkReadDirectory(data, size, magicAt);
    checkLenientRead(data, size, magicAt, outcome);
    return 0;
}
