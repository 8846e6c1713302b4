// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/FirmwareFrame.h"

#include "firmware/KeyboardSettings.h"

namespace tesseler {

namespace {

// Builds one loader frame from a block and its address: a length field, the loader key, an erase
// command when carriesErase() asks for one, then write and verify commands for the same address.
// Lengths and addresses go high byte first, checksums low byte first. The block carries a checksum
// of its own, and a second one closes the frame.
void appendAddress(std::vector<std::uint8_t>& out, std::uint32_t address) {
    out.push_back(static_cast<std::uint8_t>(address >> 24));
    out.push_back(static_cast<std::uint8_t>(address >> 16));
    out.push_back(static_cast<std::uint8_t>(address >> 8));
    out.push_back(static_cast<std::uint8_t>(address));
}

void appendChecksum(std::vector<std::uint8_t>& out, std::uint16_t sum) {
    out.push_back(static_cast<std::uint8_t>(sum));
    out.push_back(static_cast<std::uint8_t>(sum >> 8));
}

} // namespace

// The negated 16-bit sum of the bytes, so that sum and checksum together wrap to 0: FF 02 sums to
// 0x0101 and gives 0xFEFF. No bytes give 0.
std::uint16_t FirmwareFrame::checksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (const auto b : bytes)
        sum = static_cast<std::uint16_t>(sum + b);
    return static_cast<std::uint16_t>(-sum);
}

FirmwareFrame::FirmwareFrame(std::span<const std::uint8_t, blockSize> block, std::uint32_t address)
    : address_(address) {
    const bool erase = carriesErase(address);
    const std::size_t length = erase ? eraseLength : plainLength;
    // The length field does not count its own two bytes.
    const std::size_t recordLength = length - 2;
    bytes_.reserve(length);

    bytes_.push_back(static_cast<std::uint8_t>(recordLength >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(recordLength));
    bytes_.insert(bytes_.end(), KeyboardSettings::loaderKey.begin(),
                  KeyboardSettings::loaderKey.end());
    if (erase) {
        bytes_.push_back(eraseOpcode);
        appendAddress(bytes_, address);
        bytes_.push_back(0x00);
        bytes_.push_back(0x00);
    }
    bytes_.push_back(writeOpcode);
    appendAddress(bytes_, address);
    bytes_.push_back(0x04); // 1026: the data and its checksum
    bytes_.push_back(0x02);
    bytes_.insert(bytes_.end(), block.begin(), block.end());
    appendChecksum(bytes_, checksum(block));
    bytes_.push_back(verifyOpcode);
    appendAddress(bytes_, address);
    bytes_.push_back(0x04); // 1024
    bytes_.push_back(0x00);
    // Worked out before the append adds to bytes_, so it covers everything from the key to here,
    // but neither the length field nor itself.
    appendChecksum(bytes_, checksum(std::span(bytes_).subspan(2)));
}

} // namespace tesseler
