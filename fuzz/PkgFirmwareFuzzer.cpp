// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Firmware packages from arbitrary bytes: refused with the right exception, or walked frame by
// frame, every frame passing the simulated keyboard's complete check.
#include "FrameCheck.h"
#include "FuzzCheck.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

using namespace tesseler;

namespace {

// Header pairs with InvalidPkgHeader and Firmware with InvalidPkgFirmware, so the target can check
// that the reason is right and not merely that a refusal came.
enum class Refusal { None, Header, Firmware };

// What the package rules say about these bytes.
Refusal expectedRefusal(const std::uint8_t* data, std::size_t size) {
    // The size test comes first so that the comparison here, and the reads of bytes 4 to 7 below,
    // stay inside the input.
    if (size < PkgFirmware::headerSize || std::memcmp(data, PkgFirmware::magic.data(), 4) != 0)
        return Refusal::Header;
    // A base address of zero counts as a bad header. Byte order does not matter for this test.
    if ((data[4] | data[5] | data[6] | data[7]) == 0)
        return Refusal::Header;
    // Reached only with a good header, so a package bad in both ways is expected to fail as
    // Header. An image of 1000 bytes gives Firmware, one of two whole blocks gives None.
    const std::size_t image = size - PkgFirmware::headerSize;
    if (image == 0 || image % FirmwareFrame::blockSize != 0)
        return Refusal::Firmware;
    return Refusal::None;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit length keeps zero bytes, which would otherwise end the string early.
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const Refusal expected = expectedRefusal(data, size);
    std::unique_ptr<PkgFirmware> firmware;
    try {
        // Only the two refusals are caught. Any other exception leaves the target and ends the run
        // as a finding.
        firmware = std::make_unique<PkgFirmware>(stream);
    } catch (const InvalidPkgHeader&) {
        fuzzCheck(expected == Refusal::Header, "InvalidPkgHeader only for a bad header");
        return 0;
    } catch (const InvalidPkgFirmware&) {
        fuzzCheck(expected == Refusal::Firmware, "InvalidPkgFirmware only for a ragged image");
        return 0;
    }
    fuzzCheck(expected == Refusal::None, "a bad package is refused");

    const std::uint32_t base = std::uint32_t{data[4]} | std::uint32_t{data[5]} << 8 |
                               std::uint32_t{data[6]} << 16 | std::uint32_t{data[7]} << 24;
    const std::size_t imageSize = size - PkgFirmware::headerSize;
    const std::uint8_t* image = data + PkgFirmware::headerSize;
    fuzzCheck(firmware->baseAddress() == base, "the base address comes from the header");
    fuzzCheck(static_cast<std::size_t>(firmware->size()) == imageSize &&
                  std::equal(firmware->image().begin(), firmware->image().end(), image),
              "the image is the package's tail, whole");
    fuzzCheck(firmware->position() == 0, "a new package starts at position 0");

    std::size_t frames = 0;
    while (firmware->hasNextFrame()) {
        // Taken before nextFrame, which moves the position on; the check at the end of the loop
        // compares against this value.
        const std::size_t offset = static_cast<std::size_t>(firmware->position());
        // Unsigned arithmetic wraps at 32 bits: with base 0xFFFFFC00 the block at offset 1024 is
        // expected at address 0.
        const std::uint32_t address = base + static_cast<std::uint32_t>(offset);
        const auto frame = firmware->nextFrame();
        ++frames;
        fuzzCheck(frame->address() == address, "a frame is addressed at base plus offset");
        fuzzCheck(frame->size() == (FirmwareFrame::carriesErase(address)
                                        ? FirmwareFrame::eraseLength
                                        : FirmwareFrame::plainLength),
                  "a frame carries an erase record exactly on erase boundaries");
        // Checks the raw bytes as a receiver would, from the expected address and not from the one
        // the frame reports about itself.
        const auto checked = FrameCheck::check(frame->bytes(), address);
        fuzzCheck(checked.status == KeyboardSettings::frameAccepted,
                  "the keyboard accepts every frame");
        fuzzCheck(checked.address == address &&
                      std::equal(checked.data.begin(), checked.data.end(), image + offset) &&
                      checked.data.size() == FirmwareFrame::blockSize,
                  "a frame carries its block unchanged");
        fuzzCheck(static_cast<std::size_t>(firmware->position()) ==
                      offset + FirmwareFrame::blockSize,
                  "each frame advances the position by one block");
    }
    // Catches a walk that stops early, which the checks inside the loop cannot see: an image of
    // two blocks must give two frames.
    fuzzCheck(frames * FirmwareFrame::blockSize == imageSize, "every block is framed once");
    return 0;
}
