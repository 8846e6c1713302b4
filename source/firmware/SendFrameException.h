// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <exception>

namespace tesseler {

// The keyboard rejected a frame; code is the status byte of its reply. Thrown and caught inside
// the download engine.
class SendFrameException : public std::exception {
public:
    explicit SendFrameException(std::uint8_t code) : code_(code) {}

    std::uint8_t code() const { return code_; }
    // "ERR_CRC", "ERR_VERIFY", ... for the known statuses, "Other: " for any other.
    const char* what() const noexcept override;

private:
    std::uint8_t code_;
};

} // namespace tesseler
