// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tesseler {

// Joins the hexadecimal text messages of the loader (F0, two uppercase digits per byte, F7) into
// frames: the record length in the first two bytes says where a frame ends. Used by one thread.
class FrameAssembler {
public:
    enum class Outcome { Incomplete, Complete, BadMessage };

    // True for a message that can carry frame bytes: F0, an even count of uppercase hex digits,
    // F7.
    static bool isFrameMessage(std::span<const std::uint8_t> message);

    // Adds one message. Complete: frame() holds the whole frame, and the next message starts a
    // new one. BadMessage: the message is no frame text, or overruns the frame; the partial
    // frame is dropped.
    Outcome add(std::span<const std::uint8_t> message);
    const std::vector<std::uint8_t>& frame() const { return frame_; }
    void reset();

private:
    std::vector<std::uint8_t> frame_;
    bool complete_ = false;
};

} // namespace tesseler
