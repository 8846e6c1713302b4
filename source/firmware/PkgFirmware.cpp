// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/PkgFirmware.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace tesseler {

namespace {

// Reads exactly out.size() bytes; false when the stream delivered fewer.
bool readWhole(std::istream& stream, std::span<std::uint8_t> out) {
    if (out.empty())
        return true;
    stream.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return stream.gcount() == static_cast<std::streamsize>(out.size());
}

} // namespace

PkgFirmware::PkgFirmware(const std::filesystem::path& path) {
    // Opened at its end because read() takes the length from the stream's position.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open())
        throw InvalidPkgPath{};
    read(file);
}

// The whole stream is the package, wherever it stood before. If the seek fails, read() finds the
// stream failed and throws InvalidPkgHeader.
PkgFirmware::PkgFirmware(std::istream& stream) {
    stream.seekg(0, std::ios::end);
    read(stream);
}

void PkgFirmware::read(std::istream& stream) {
    // A failed stream counts as -1, like a failed tellg(), and so falls to the length check below.
    const std::streamoff length = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    if (length < static_cast<std::streamoff>(headerSize))
        throw InvalidPkgHeader{};
    const std::streamoff imageLength = length - static_cast<std::streamoff>(headerSize);
    // Sizes and positions are signed 32-bit throughout the download path.
    if (imageLength > std::numeric_limits<std::int32_t>::max())
        throw InvalidPkgFirmware{};

    stream.seekg(0, std::ios::beg);
    std::array<std::uint8_t, headerSize> header{};
    if (!stream || !readWhole(stream, header))
        throw InvalidPkgFirmware{};
    if (!std::equal(magic.begin(), magic.end(), header.begin()))
        throw InvalidPkgHeader{};
    // Low byte first: 78 56 34 12 gives 0x12345678. The casts come before the shifts so that a
    // high top byte is not shifted into the sign of an int.
    const std::uint32_t base =
        static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
        static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
    if (base == 0)
        throw InvalidPkgHeader{};

    // An empty image has nothing to send, and progress is reported against its size.
    if (imageLength == 0 || (imageLength & 0x3FF) != 0)
        throw InvalidPkgFirmware{};

    std::vector<std::uint8_t> image(static_cast<std::size_t>(imageLength));
    // A file that shrank since its length was taken must not be framed with a zero tail.
    if (!readWhole(stream, image))
        throw InvalidPkgFirmware{};

    baseAddress_ = base;
    image_ = std::move(image);
}

// The cast loses nothing, since read() refuses an image longer than an int32 can count.
std::int32_t PkgFirmware::size() const {
    return static_cast<std::int32_t>(image_.size());
}

std::int32_t PkgFirmware::position() const {
    return position_;
}

// An image of 2048 bytes gives true at positions 0 and 1024 and false at 2048.
bool PkgFirmware::hasNextFrame() const {
    return image_.size() >= static_cast<std::size_t>(position_) + FirmwareFrame::blockSize;
}

// Checks no bounds, so a whole block must remain at the position. The span only views image_; the
// frame copies the bytes.
std::unique_ptr<FirmwareFrame> PkgFirmware::frameAtPosition() const {
    const auto offset = static_cast<std::size_t>(position_);
    const std::span<const std::uint8_t, FirmwareFrame::blockSize> block(image_.data() + offset,
                                                                        FirmwareFrame::blockSize);
    return std::make_unique<FirmwareFrame>(block,
                                           baseAddress_ + static_cast<std::uint32_t>(offset));
}

std::unique_ptr<FirmwareFrame> PkgFirmware::nextFrame() {
    // Moving out of peeked_ leaves it empty, so the next peekFrame() builds the following block's
    // frame instead of giving this one again.
    auto frame = peeked_ ? std::move(peeked_) : frameAtPosition();
    position_ += static_cast<std::int32_t>(FirmwareFrame::blockSize);
    return frame;
}

// Repeated calls give the same frame. The reference is good until nextFrame(), which hands the
// frame's ownership to its caller.
const FirmwareFrame& PkgFirmware::peekFrame() {
    if (!peeked_)
        peeked_ = frameAtPosition();
    return *peeked_;
}

} // namespace tesseler
