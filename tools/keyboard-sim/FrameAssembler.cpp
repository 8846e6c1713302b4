// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FrameAssembler.h"

#include "firmware/KeyboardSettings.h"

namespace tesseler {

namespace {

// Turns hex text messages into the bytes of one frame, kept in frame_ across calls of add until
// the length in its first two bytes is reached. The whole message is checked before any digit is
// decoded, so a rejected one adds no bytes.
std::optional<std::uint8_t> digit(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

} // namespace

bool FrameAssembler::isFrameMessage(std::span<const std::uint8_t> message) {
    if (message.size() < 4 || message.size() % 2 != 0 ||
        message.front() != KeyboardSettings::sysexStart ||
        message.back() != KeyboardSettings::sysexEnd)
        return false;
    for (const auto c : message.subspan(1, message.size() - 2))
        if (!digit(c))
            return false;
    return true;
}

FrameAssembler::Outcome FrameAssembler::add(std::span<const std::uint8_t> message) {
    // A finished frame stays readable until this next call, which drops it even if the new message
    // is then rejected.
    if (complete_)
        reset();
    if (!isFrameMessage(message)) {
        reset();
        return Outcome::BadMessage;
    }
    const auto text = message.subspan(1, message.size() - 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        frame_.push_back(static_cast<std::uint8_t>((*digit(text[i]) << 4) | *digit(text[i + 1])));
    if (frame_.size() < 2)
        return Outcome::Incomplete;
    // The length field does not count itself: 04 16 means 0x0416 = 1046 bytes follow, so the frame
    // is complete at 1048.
    const std::size_t length = 2 + ((std::size_t{frame_[0]} << 8) | frame_[1]);
    if (frame_.size() < length)
        return Outcome::Incomplete;
    if (frame_.size() > length) {
        reset();
        return Outcome::BadMessage;
    }
    complete_ = true;
    return Outcome::Complete;
}

void FrameAssembler::reset() {
    frame_.clear();
    complete_ = false;
}

} // namespace tesseler
