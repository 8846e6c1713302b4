// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tesseler {

// How a download that sent its first frame ended, as the keyboard's flash was left: complete, or
// half-written after `framesAccepted` frames.
struct DownloadOutcome {
    enum class Ending {
        complete, // every frame accepted
        failed,   // a frame refused or unanswered, sending failed, or a reply too many
        stopped,  // stopped on request between two frames
    };

    Ending ending = Ending::complete;
    std::int32_t frames = 0;         // the frames the download had to send
    std::int32_t framesAccepted = 0; // accepted before it ended
    // The keyboard's status when it refused a frame.
    std::optional<std::uint8_t> status;
    // The engine's words for a failure (FirmwareDownloader::lastError()); empty when complete.
    std::string reason;

    bool halfWritten() const { return ending != Ending::complete; }
    // The frame that was not accepted (1 for the first); frames + 1 when the failure came after
    // the last frame's reply.
    std::int32_t failedFrame() const { return framesAccepted + 1; }

    friend bool operator==(const DownloadOutcome&, const DownloadOutcome&) = default;
};

} // namespace tesseler
