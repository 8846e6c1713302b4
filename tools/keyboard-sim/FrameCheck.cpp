// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FrameCheck.h"

#include "firmware/KeyboardSettings.h"

#include <algorithm>

namespace tesseler {

namespace {

// The frame layout as the keyboard's loader reads it, written out here rather than taken from the
// program's frame builder: the simulator is the tests' oracle, so a fault in the builder must not
// be repeated on this side.
constexpr std::size_t blockBytes = 1024;
constexpr std::size_t lengthFieldBytes = 2;
constexpr std::size_t keyBytes = 4;
constexpr std::size_t recordBytes = 7; // opcode, address (4), length (2)
constexpr std::size_t checksumBytes = 2;
// In frame order: length field, key, write record, data, data checksum, verify record, frame
// checksum.
constexpr std::size_t plainFrameBytes = lengthFieldBytes + keyBytes + recordBytes + blockBytes +
                                        checksumBytes + recordBytes + checksumBytes;
// The optional erase record sits between the key and the write record and moves everything after
// it by 7 bytes.
constexpr std::size_t eraseFrameBytes = plainFrameBytes + recordBytes;
static_assert(plainFrameBytes == 1048 && eraseFrameBytes == 1055);

constexpr std::uint8_t eraseOpcode = 0x09;
constexpr std::uint8_t writeOpcode = 0x0A;
constexpr std::uint8_t verifyOpcode = 0x0B;
// The write record covers the data and its checksum; the verify record the data alone.
constexpr std::uint16_t writeLength = blockBytes + checksumBytes;
constexpr std::uint16_t verifyLength = blockBytes;
constexpr std::uint32_t eraseBoundary = 0x20000;

// Of the 128 consecutive blocks in each 0x20000 bytes only the first carries an erase: 0x20000
// does, 0x20400 does not.
bool carriesErase(std::uint32_t address) {
    return address % eraseBoundary == 0;
}

// Both checksums: the byte sum wrapping at 16 bits, negated.
std::uint16_t negatedSum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (const auto byte : bytes)
        sum = static_cast<std::uint16_t>(sum + byte);
    // Sum and result add up to 0 in 16 bits: FF 02 sums to 0x0101 and gives 0xFEFF. A sum of 0
    // gives 0x10000, which the cast cuts back to 0.
    return static_cast<std::uint16_t>(0x10000 - sum);
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Only the two checksums are stored low byte first; the length field and the record fields are
// big-endian.
std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

struct Record {
    std::uint8_t opcode;
    std::uint32_t address;
    std::uint16_t length;
};

// Needs 7 bytes from `at` on; check ensures this by testing the frame size before it reads a
// record.
Record record(std::span<const std::uint8_t> frame, std::size_t at) {
    return Record{frame[at], bigEndian32(frame.subspan(at + 1, 4)),
                  bigEndian16(frame.subspan(at + 5, 2))};
}

} // namespace

// The first failed test decides the status, so the order of the tests is part of the behaviour.
// The returned data is a view into `frame`, not a copy, and lasts only as long as the caller's
// bytes.
FrameCheck::Result FrameCheck::check(std::span<const std::uint8_t> frame,
                                     std::optional<std::uint32_t> expectedAddress) {
    using KS = KeyboardSettings;
    static_assert(KS::loaderKey.size() == keyBytes);
    if (frame.size() != plainFrameBytes && frame.size() != eraseFrameBytes)
        return {KS::errLen, 0, {}};
    // The field must hold 1046 for a plain frame or 1053 for one with an erase record.
    if (bigEndian16(frame) != frame.size() - lengthFieldBytes)
        return {KS::errLen, 0, {}};
    if (!std::equal(KS::loaderKey.begin(), KS::loaderKey.end(), frame.begin() + lengthFieldBytes))
        return {KS::errCode, 0, {}};

    // The size alone tells whether an erase record is there. Without one the write record starts
    // at 6 and the data at 13; with one they start at 13 and 20.
    const bool hasErase = frame.size() == eraseFrameBytes;
    std::size_t at = lengthFieldBytes + keyBytes;
    std::optional<Record> erase;
    if (hasErase) {
        erase = record(frame, at);
        at += recordBytes;
    }
    const Record write = record(frame, at);
    at += recordBytes;
    const std::size_t dataAt = at;
    at += blockBytes;
    const std::size_t dataSumAt = at;
    at += checksumBytes;
    const Record verify = record(frame, at);
    at += recordBytes;
    const std::size_t frameSumAt = at;

    // From here on a refusal also reports the address in the write record, even when an opcode is
    // wrong.
    const std::uint32_t address = write.address;
    if (write.opcode != writeOpcode || verify.opcode != verifyOpcode ||
        (erase && erase->opcode != eraseOpcode))
        return {KS::errCode, address, {}};
    if (write.length != writeLength)
        return {KS::errLen, address, {}};
    // Works both ways: a missing erase at a boundary is refused, and so is an erase anywhere else.
    // The erase must name the block's own address and a length of 0.
    if (hasErase != carriesErase(address) ||
        (erase && (erase->address != address || erase->length != 0)))
        return {KS::errErase, address, {}};
    if (expectedAddress && address != *expectedAddress)
        return {KS::errEof, address, {}};

    const auto data = frame.subspan(dataAt, blockBytes);
    if (littleEndian16(frame.subspan(dataSumAt, checksumBytes)) != negatedSum(data))
        return {KS::errCrc, address, {}};
    // From the loader key up to and including the verify record.
    const auto summed = frame.subspan(lengthFieldBytes, frameSumAt - lengthFieldBytes);
    if (littleEndian16(frame.subspan(frameSumAt, checksumBytes)) != negatedSum(summed))
        return {KS::errCrc, address, {}};
    // Tested after both checksums, so a verify record damaged on the way shows up as errCrc;
    // errVerify means the frame's sum matches but the record names another address or length.
    if (verify.address != address || verify.length != verifyLength)
        return {KS::errVerify, address, {}};
    return {KS::frameAccepted, address, data};
}

} // namespace tesseler
