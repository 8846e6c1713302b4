#include "FrameCheck.h"

#include "FirmwareFrame.h"
#include "KeyboardSettings.h"

#include <algorithm>

namespace tesseler {

namespace {

constexpr std::size_t recordLength = 7;
constexpr std::uint16_t writeLength = FirmwareFrame::blockSize + 2;

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

struct Record {
    std::uint8_t opcode;
    std::uint32_t address;
    std::uint16_t length;
};

Record record(std::span<const std::uint8_t> frame, std::size_t at) {
    return Record{frame[at], bigEndian32(frame.subspan(at + 1, 4)),
                  bigEndian16(frame.subspan(at + 5, 2))};
}

} // namespace

FrameCheck::Result FrameCheck::check(std::span<const std::uint8_t> frame,
                                     std::optional<std::uint32_t> expectedAddress) {
    using KS = KeyboardSettings;
    if (frame.size() != FirmwareFrame::plainLength && frame.size() != FirmwareFrame::eraseLength)
        return {KS::errLen, 0, {}};
    if (bigEndian16(frame) != frame.size() - 2)
        return {KS::errLen, 0, {}};
    if (!std::equal(KS::loaderKey.begin(), KS::loaderKey.end(), frame.begin() + 2))
        return {KS::errCode, 0, {}};

    const bool hasErase = frame.size() == FirmwareFrame::eraseLength;
    std::size_t at = 6;
    std::optional<Record> erase;
    if (hasErase) {
        erase = record(frame, at);
        at += recordLength;
    }
    const Record write = record(frame, at);
    at += recordLength;
    const std::size_t dataAt = at;
    at += FirmwareFrame::blockSize;
    const std::size_t dataSumAt = at;
    at += 2;
    const Record verify = record(frame, at);
    at += recordLength;
    const std::size_t frameSumAt = at;

    const std::uint32_t address = write.address;
    if (write.opcode != FirmwareFrame::writeOpcode ||
        verify.opcode != FirmwareFrame::verifyOpcode ||
        (erase && erase->opcode != FirmwareFrame::eraseOpcode))
        return {KS::errCode, address, {}};
    if (write.length != writeLength)
        return {KS::errLen, address, {}};
    if (hasErase != FirmwareFrame::carriesErase(address) ||
        (erase && (erase->address != address || erase->length != 0)))
        return {KS::errErase, address, {}};
    if (expectedAddress && address != *expectedAddress)
        return {KS::errEof, address, {}};

    const auto data = frame.subspan(dataAt, FirmwareFrame::blockSize);
    if (littleEndian16(frame.subspan(dataSumAt, 2)) != FirmwareFrame::checksum(data))
        return {KS::errCrc, address, {}};
    if (littleEndian16(frame.subspan(frameSumAt, 2)) !=
        FirmwareFrame::checksum(frame.subspan(2, frameSumAt - 2)))
        return {KS::errCrc, address, {}};
    if (verify.address != address || verify.length != FirmwareFrame::blockSize)
        return {KS::errVerify, address, {}};
    return {KS::frameAccepted, address, data};
}

} // namespace tesseler
