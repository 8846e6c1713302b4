// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/Firmware.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <vector>

namespace tesseler {

// A "PKG~" package: a 16-byte header (magic, little-endian base address, 8 reserved bytes) and
// the image. Read whole at construction; the file is not kept open. Used by one thread at a time.
class PkgFirmware final : public Firmware {
public:
    static constexpr std::array<std::uint8_t, 4> magic{0x50, 0x4B, 0x47, 0x7E}; // "PKG~"
    static constexpr std::size_t headerSize = 16;

    // Throws InvalidPkgPath, InvalidPkgHeader or InvalidPkgFirmware.
    explicit PkgFirmware(const std::filesystem::path& path);
    // Reads the package from a seekable stream (its length is taken from a seek to its end).
    // Throws InvalidPkgHeader or InvalidPkgFirmware.
    explicit PkgFirmware(std::istream& stream);

    std::int32_t size() const override;
    std::int32_t position() const override;
    bool hasNextFrame() const override;
    std::unique_ptr<FirmwareFrame> nextFrame() override;
    const FirmwareFrame& peekFrame() override;

    std::uint32_t baseAddress() const { return baseAddress_; }
    const std::vector<std::uint8_t>& image() const { return image_; }

private:
    void read(std::istream& stream);
    std::unique_ptr<FirmwareFrame> frameAtPosition() const;

    std::uint32_t baseAddress_ = 0;
    std::vector<std::uint8_t> image_;
    std::int32_t position_ = 0;
    std::unique_ptr<FirmwareFrame> peeked_; // the frame at the position, once peeked at
};

} // namespace tesseler
