// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tesseler {

// The loader record for one 1024-byte block of a firmware image, destined for one device address:
// record length, loader key, erase record (on 0x20000 boundaries of the address), write record
// with the data and its checksum, verify record, frame checksum. A plain value; no thread state.
class FirmwareFrame {
public:
    static constexpr std::size_t blockSize = 1024;
    static constexpr std::size_t plainLength = 1048;
    static constexpr std::size_t eraseLength = 1055;
    static constexpr std::uint32_t eraseBoundary = 0x20000;

    static constexpr std::uint8_t eraseOpcode = 0x09;
    static constexpr std::uint8_t writeOpcode = 0x0A;
    static constexpr std::uint8_t verifyOpcode = 0x0B;

    // Builds the frame for `block` (exactly blockSize bytes) at device address `address`.
    FirmwareFrame(std::span<const std::uint8_t, blockSize> block, std::uint32_t address);

    static constexpr bool carriesErase(std::uint32_t address) {
        return (address & (eraseBoundary - 1)) == 0;
    }

    // Negated 16-bit byte sum: the form of both checksums of the frame.
    static std::uint16_t checksum(std::span<const std::uint8_t> bytes);

    std::uint32_t address() const { return address_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::uint32_t address_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace tesseler
