// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tesseler {

// Checks one loader frame completely, as the keyboard's loader does: length field, loader key,
// erase, write and verify records with their addresses and lengths, both checksums. Pure; no
// state; safe on any input.
class FrameCheck {
public:
    struct Result {
        // frameAccepted or the error status a keyboard answers with.
        std::uint8_t status;
        // Device address of the block (0 when the frame is too short to say).
        std::uint32_t address;
        // The 1024 data bytes; empty unless the frame was accepted.
        std::span<const std::uint8_t> data;
    };

    // expectedAddress: the address the next frame must carry, or nothing for the first frame.
    static Result check(std::span<const std::uint8_t> frame,
                        std::optional<std::uint32_t> expectedAddress);
};

} // namespace tesseler
