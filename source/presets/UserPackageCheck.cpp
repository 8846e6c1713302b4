// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/UserPackageCheck.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tesseler {

namespace {

using Reason = UserPackageReplacement::Reason;

// Decides whether a user package is fit for use and builds a good one when it is not. check goes
// from the directory to the length, the fixed parts and the entries, and stops at the first fault;
// an empty result means that none was found. The one thing that may differ from the factory
// package is which factory program each slot names. carryOver picks the usable assignments out of
// a list of entries, and packageWith writes an arrangement into a copy of the factory package.
constexpr std::size_t packageHeaderSize = 16;

// digits is the least number of digits, filled up with zeros: 0x1F with 8 gives 0x0000001F, and
// with 0 it stays 0x1F.
std::string hex(std::size_t number, int digits = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*zX", digits, number);
    return text;
}

UserText plain(std::string text) {
    return UserText::plain(std::move(text));
}

UserText slotText(std::int32_t bank, std::int32_t program) {
    return UserText(translatable("tesseler::UserPackageCheck", "bank %1, program %2"),
                    {plain(std::to_string(bank)), plain(std::to_string(program))});
}

UserText said(UserText::Source source, std::vector<UserText> arguments) {
    return UserText(source, std::move(arguments));
}

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The first position in [from, to) where the two differ, if any.
std::optional<std::size_t> firstDifference(std::span<const std::uint8_t> a,
                                           std::span<const std::uint8_t> b, std::size_t from,
                                           std::size_t to) {
    if (from >= to) {
        return std::nullopt; // a region that a package of another layout does not have
    }
    // Both ranges must hold at least to bytes; check compares the lengths before any call gets
    // here.
    const std::uint8_t* const first = a.data() + from;
    const std::uint8_t* const last = a.data() + to;
    const std::uint8_t* const other = b.data() + from;
    // Byte ranges compare as one memcmp: quick for the usual case of no difference at all.
    if (std::equal(first, last, other)) {
        return std::nullopt;
    }
    // Runs only when a difference is known to exist, so mismatch stops before last. The result
    // counts from the start of the package, not from from, and can go straight into a message.
    return static_cast<std::size_t>(std::mismatch(first, last, other).first - a.data());
}

} // namespace

// Offset and size are kept as pairs, so a known offset with another size does not count as a
// factory program. namesFactoryProgram searches them by halves and needs them sorted.
UserPackageCheck::UserPackageCheck(std::span<const std::uint8_t> factoryPackage, Presets factory)
    : factoryPackage_(factoryPackage), factory_(std::move(factory)) {
    for (const PresetEntry& entry : factory_.entries) {
        factoryPrograms_.emplace_back(entry.offset, entry.size);
    }
    std::sort(factoryPrograms_.begin(), factoryPrograms_.end());
}

bool UserPackageCheck::namesFactoryProgram(const PresetEntry& entry) const {
    return std::binary_search(factoryPrograms_.begin(), factoryPrograms_.end(),
                              std::pair{entry.offset, entry.size});
}

std::optional<UserPackageCheck::Finding>
UserPackageCheck::check(std::span<const std::uint8_t> bytes) const {
    // The directory's own faults come first: they say the most about how the file was damaged.
    Presets read;
    try {
        switch (read.readDirectory(bytes)) {
        case Presets::DirectoryRead::Missing:
            return Finding{Reason::NoDirectory, UserText::plain({})};
        case Presets::DirectoryRead::Truncated:
            return Finding{Reason::TruncatedDirectory, UserText::plain({})};
        case Presets::DirectoryRead::Found:
            break;
        }
    } catch (const Presets::Duplicate& duplicate) {
        return Finding{Reason::RepeatedSlot, slotText(duplicate.bank, duplicate.program)};
    }
    // Past this test both packages have the same length, which lets checkImage and checkEntries
    // use factory positions in either one.
    if (bytes.size() != factoryPackage_.size()) {
        const bool shorter = bytes.size() < factoryPackage_.size();
        const std::size_t by =
            shorter ? factoryPackage_.size() - bytes.size() : bytes.size() - factoryPackage_.size();
        return Finding{Reason::WrongLength,
                       said(shorter ? translatable("tesseler::UserPackageCheck",
                                                   "%1 bytes shorter than the factory package")
                                    : translatable("tesseler::UserPackageCheck",
                                                   "%1 bytes longer than the factory package"),
                            {plain(std::to_string(by))})};
    }
    // Has to come before checkEntries: it shows that the directory's header is the factory's and
    // at the same place, so the entries are read from the right position.
    if (auto finding = checkImage(bytes)) {
        return finding;
    }
    return checkEntries(bytes);
}

std::optional<UserPackageCheck::Finding>
UserPackageCheck::checkImage(std::span<const std::uint8_t> bytes) const {
    const std::span<const std::uint8_t> factory = factoryPackage_;
    // Bytes 0 to 3 are the magic, 4 to 7 the base address and 8 to 15 reserved. The first byte
    // that differs chooses the message.
    if (const auto at = firstDifference(bytes, factory, 0, packageHeaderSize)) {
        if (*at < 4) {
            return Finding{Reason::HeaderChanged,
                           said(translatable("tesseler::UserPackageCheck",
                                             "package magic differs at package position %1"),
                                {plain(hex(*at))})};
        }
        // A change in any of these four bytes is reported as the whole word, old and new, and not
        // as a single byte.
        if (*at < 8) {
            return Finding{
                Reason::HeaderChanged,
                said(translatable("tesseler::UserPackageCheck", "base address %1 instead of %2"),
                     {plain(hex(wordAt(bytes, 4), 8)), plain(hex(wordAt(factory, 4), 8))})};
        }
        return Finding{Reason::HeaderChanged,
                       said(translatable("tesseler::UserPackageCheck",
                                         "reserved byte at package position %1 is not %2"),
                            {plain(hex(*at)), plain(hex(factory[*at], 2))})};
    }

    const std::size_t directory = factory_.directoryPosition;
    // The entries end here and the program data begins. This is computed from the factory's count,
    // which the comparison of the directory header holds the user file to.
    const std::size_t entriesEnd =
        directory + Presets::headerSize + Presets::entrySize * factory_.entries.size();
    struct Region {
        std::size_t from;
        std::size_t to;
        UserText::Source differs;
    };
    // The regions cover everything after the package header except the entries, from directory +
    // headerSize to entriesEnd; those may differ and are left to checkEntries. They stand in file
    // order, so the earliest difference is the one reported.
    const Region regions[] = {
        {packageHeaderSize, directory,
         translatable("tesseler::UserPackageCheck",
                      "firmware image differs at package position %1")},
        {directory, directory + 16,
         translatable("tesseler::UserPackageCheck",
                      "program directory header differs at package position %1")},
        {directory + 16, directory + Presets::headerSize,
         translatable("tesseler::UserPackageCheck",
                      "firmware set name differs at package position %1")},
        {entriesEnd, factory.size(),
         translatable("tesseler::UserPackageCheck", "program data differs at package position %1")},
    };
    for (const Region& region : regions) {
        if (const auto position = firstDifference(bytes, factory, region.from, region.to)) {
            return Finding{Reason::ProgramDataChanged,
                           said(region.differs, {plain(hex(*position))})};
        }
    }
    return std::nullopt;
}

std::optional<UserPackageCheck::Finding>
UserPackageCheck::checkEntries(std::span<const std::uint8_t> bytes) const {
    const std::size_t entriesAt = factory_.directoryPosition + Presets::headerSize;
    for (std::size_t k = 0; k < factory_.entries.size(); ++k) {
        const PresetEntry entry = Presets::decodeEntry(
            bytes.subspan(entriesAt + Presets::entrySize * k).first<Presets::entrySize>());
        const PresetEntry& expected = factory_.entries[k];
        // The slots must stand in the factory's order as well: two entries that have changed
        // places are a fault, even if each is valid in itself.
        if (entry.bank != expected.bank || entry.program != expected.program) {
            return Finding{Reason::SlotChanged,
                           said(translatable("tesseler::UserPackageCheck",
                                             "entry %1 names %2 where the factory has %3"),
                                {plain(std::to_string(k)), slotText(entry.bank, entry.program),
                                 slotText(expected.bank, expected.program)})};
        }
        // Any factory program will do, not just the one the factory puts in this slot; this is
        // where a user's arrangement may differ.
        if (!namesFactoryProgram(entry)) {
            // The offset goes through an unsigned 32-bit value so that a negative one prints in
            // eight digits: -16 shows as 0xFFFFFFF0.
            return Finding{Reason::UnknownProgram,
                           said(translatable("tesseler::UserPackageCheck",
                                             "%1 names no factory program: offset %2, size %3"),
                                {slotText(entry.bank, entry.program),
                                 plain(hex(static_cast<std::uint32_t>(entry.offset))),
                                 plain(std::to_string(entry.size))})};
        }
    }
    return std::nullopt;
}

UserPackageCheck::CarriedOver
UserPackageCheck::carryOver(std::span<const PresetEntry> entries) const {
    // Sorted by slot, stably, so the first entry of a slot comes first among its equals: a
    // damaged directory may hold any number of entries.
    const auto bySlot = [](const PresetEntry& a, const PresetEntry& b) {
        // Leaves offset and size out, so entries for the same slot count as equal and the stable
        // sort keeps them in their given order.
        return std::pair{a.bank, a.program} < std::pair{b.bank, b.program};
    };
    std::vector<PresetEntry> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(), bySlot);

    // Starts from the factory arrangement, so a slot with no usable entry keeps its factory
    // program and the result has exactly the factory's slots.
    CarriedOver result{factory_, 0};
    for (PresetEntry& slot : result.arrangement.entries) {
        // Finds the earliest given entry for the slot. If that one names no factory program, later
        // entries for the same slot are not tried. Entries for slots the factory lacks are never
        // looked up and so drop out.
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), slot, bySlot);
        if (first != sorted.end() && first->bank == slot.bank && first->program == slot.program &&
            namesFactoryProgram(*first)) {
            slot.offset = first->offset;
            slot.size = first->size;
            // Counts each slot whose entry was usable, even when it names the same program as the
            // factory does.
            ++result.slots;
        }
    }
    return result;
}

std::vector<std::uint8_t> UserPackageCheck::packageWith(const Presets& arrangement) const {
    // Entry k is written at the factory's entry k, so a different count would leave old entries
    // standing or run into the program data. A result of carryOver always has the right count,
    // since it starts as a copy of factory_.
    if (arrangement.entries.size() != factory_.entries.size()) {
        throw std::logic_error("an arrangement for the user package has the factory's slots");
    }
    // Everything outside the entries comes from the factory package unchanged, which is what
    // checkImage asks of a user package.
    std::vector<std::uint8_t> bytes(factoryPackage_.begin(), factoryPackage_.end());
    const std::size_t entriesAt = factory_.directoryPosition + Presets::headerSize;
    for (std::size_t k = 0; k < arrangement.entries.size(); ++k) {
        Presets::encodeEntry(arrangement.entries[k],
                             std::span(bytes)
                                 .subspan(entriesAt + Presets::entrySize * k)
                                 .first<Presets::entrySize>());
    }
    return bytes;
}

} // namespace tesseler
