// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "FrameAssembler.h"
#include "SimulatedKeyboardOptions.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesseler {

// The keyboard's side of every MIDI exchange, without any MIDI system: takes each received
// message and says what to answer. Counts everything that arrives and keeps the image it was
// sent. Used by one thread.
class SimulatedKeyboard {
public:
    struct Reply {
        std::chrono::milliseconds delay{0};
        // The reply as the events to send, in order (several when replies are split).
        std::vector<std::vector<std::uint8_t>> parts;
    };

    struct Counts {
        std::uint64_t messages = 0;
        std::uint64_t identityRequests = 0;
        std::uint64_t loaderRequests = 0;
        std::uint64_t reportRequests = 0;
        std::uint64_t frameMessages = 0;
        std::uint64_t frames = 0;
        std::uint64_t framesAccepted = 0;
        std::uint64_t framesRejected = 0;
        std::uint64_t badMessages = 0;
        std::uint64_t otherMessages = 0;
        std::uint64_t replies = 0;
    };

    explicit SimulatedKeyboard(SimulatedKeyboardOptions options);

    // What to answer to one whole system-exclusive message; nothing when it stays silent.
    std::optional<Reply> receive(std::span<const std::uint8_t> message);

    const Counts& counts() const { return counts_; }
    // Data of the accepted frames of the current download, in address order.
    const std::vector<std::uint8_t>& image() const { return image_; }
    const SimulatedKeyboardOptions& options() const { return options_; }

    // "key=value" lines of the counts, for the stats file.
    std::string countsText() const;

private:
    Reply reply(std::span<const std::uint8_t> message, bool slow);
    // The reply as many times over as the options say.
    Reply copied(Reply answer) const;
    std::optional<Reply> receiveFrameMessage(std::span<const std::uint8_t> message);

    SimulatedKeyboardOptions options_;
    Counts counts_;
    bool inLoader_ = false;
    FrameAssembler assembler_;
    std::uint32_t frameNumber_ = 0;
    std::optional<std::uint32_t> nextAddress_;
    std::vector<std::uint8_t> image_;
};

} // namespace tesseler
