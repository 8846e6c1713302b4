// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/FirmwareDownloader.h"

#include "SendFrameException.h"
#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <exception>

namespace tesseler {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void encodeInto(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& message) {
    message.clear();
    message.reserve(2 * chunk.size() + 2);
    message.push_back(KeyboardSettings::sysexStart);
    for (const auto b : chunk) {
        message.push_back(static_cast<std::uint8_t>(hexDigits[b >> 4]));
        message.push_back(static_cast<std::uint8_t>(hexDigits[b & 0x0F]));
    }
    message.push_back(KeyboardSettings::sysexEnd);
}

} // namespace

FirmwareDownloader::FirmwareDownloader(std::unique_ptr<Platform> platform)
    : platform_(std::move(platform)) {
    refreshDevices();
}

FirmwareDownloader::~FirmwareDownloader() = default;

void FirmwareDownloader::refreshDevices() {
    devices_ = platform_->enumerateDevices();
}

std::vector<std::uint8_t> FirmwareDownloader::encodeMessage(std::span<const std::uint8_t> chunk) {
    std::vector<std::uint8_t> message;
    encodeInto(chunk, message);
    return message;
}

void FirmwareDownloader::prepare(Firmware& firmware, FrameMessages& into) {
    const std::span<const std::uint8_t> bytes(firmware.peekFrame().bytes());
    into.messages.resize((bytes.size() + chunkBytes - 1) / chunkBytes);
    for (std::size_t k = 0; k < into.messages.size(); ++k) {
        const std::size_t at = k * chunkBytes;
        encodeInto(bytes.subspan(at, std::min(chunkBytes, bytes.size() - at)), into.messages[k]);
    }
    into.ready = true;
}

void FirmwareDownloader::download(Firmware& firmware) {
    // The recorder hears this download only, however it ends.
    const std::shared_ptr<DownloadRecorder> recorder = std::move(recorder_);
    recorder_.reset();
    if (device_.inputPort < 0 || device_.outputPort < 0 || stopRequested())
        return;
    const std::uint64_t xrunsBefore = platform_->serverXruns();
    if (!platform_->open(device_))
        return;

    lastError_.clear();
    lastRejection_.reset();
    lastDownloadXruns_ = 0;
    slowestRoundTrip_ = {};
    if (listener_ != nullptr)
        listener_->downloadStarted(firmware.size());

    constexpr auto block = static_cast<std::int32_t>(FirmwareFrame::blockSize);
    DownloadOutcome outcome;
    outcome.frames = (firmware.size() - firmware.position() + block - 1) / block;
    bool sentAny = false;
    bool success = true;
    // The frame on the wire, and the firmware's next one once prepared.
    FrameMessages current;
    FrameMessages next;
    try {
        while (firmware.hasNextFrame()) {
            if (stopRequested()) {
                lastError_ = stoppedText;
                outcome.ending = DownloadOutcome::Ending::stopped;
                success = false;
                break;
            }
            if (!next.ready)
                prepare(firmware, next);
            // Taken only now that the frame before was accepted; its messages are ready, so the
            // frame itself is not needed.
            firmware.nextFrame();
            std::swap(current, next);
            next.ready = false;
            bool accepted = false;
            sentAny = true;
            try {
                accepted = sendFrame(current, firmware, next);
            } catch (const SendFrameException& rejected) {
                lastError_ = rejected.what();
                lastRejection_ = rejected.code();
                // A "rejection" may be a copy of an earlier reply (the loader's ready status
                // reads as ERR_LEN) taken for this frame's: the frame's own answer then follows
                // on its own.
                if (auto unexpected = platform_->unexpectedReply(lateReplyWaitNow())) {
                    lastError_ = std::move(*unexpected);
                    lastRejection_.reset();
                }
            }
            // A second reply to an earlier frame may have been taken for this one's: the true
            // one then comes on its own.
            if (accepted) {
                if (auto unexpected = platform_->unexpectedReply(std::chrono::milliseconds{0})) {
                    lastError_ = std::move(*unexpected);
                    accepted = false;
                }
            }
            if (!accepted) {
                outcome.ending = DownloadOutcome::Ending::failed;
                success = false;
                break;
            }
            ++outcome.framesAccepted;
            if (listener_ != nullptr)
                listener_->downloadProgress(firmware.position());
        }
        if (success) {
            // A rejection that comes after the last frame seemed accepted must not pass as
            // success.
            if (auto unexpected = platform_->unexpectedReply(lateReplyWaitNow())) {
                lastError_ = std::move(*unexpected);
                outcome.ending = DownloadOutcome::Ending::failed;
                success = false;
            }
        }
    } catch (const std::exception& e) {
        // The keyboard is half-written all the same.
        if (sentAny)
            record(recorder.get(), {DownloadOutcome::Ending::failed, outcome.frames,
                                    outcome.framesAccepted, std::nullopt, e.what()});
        throw;
    }

    lastDownloadXruns_ = platform_->serverXruns() - xrunsBefore;
    platform_->close();
    if (sentAny) {
        outcome.status = lastRejection_;
        outcome.reason = lastError_;
        record(recorder.get(), outcome);
    }
    if (listener_ != nullptr)
        listener_->downloadFinished(success);
}

void FirmwareDownloader::record(DownloadRecorder* recorder,
                                const DownloadOutcome& outcome) const noexcept {
    if (recorder == nullptr)
        return;
    try {
        recorder->downloadEnded(device_, outcome);
    } catch (...) {
        // The recorder tells its own troubles; the download's outcome stands.
    }
}

std::chrono::milliseconds FirmwareDownloader::lateReplyWaitNow() const {
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(lateReplyRoundTrips * slowestRoundTrip_);
    return std::clamp(wait, shortestLateReplyWait, lateReplyWait);
}

bool FirmwareDownloader::sendFrame(const FrameMessages& frame, Firmware& firmware,
                                   FrameMessages& next) {
    const auto sentAt = std::chrono::steady_clock::now();
    // Before the first message, so that a reply arriving while we still send is kept.
    platform_->expectReply();
    for (const auto& message : frame.messages) {
        if (!platform_->send(message)) {
            lastError_ = sendingFailedText;
            return false;
        }
    }
    platform_->requestSent();

    // The keyboard takes far longer to judge a frame than this takes, so the next frame is ready
    // the moment the reply comes. Nothing of it is sent before then.
    if (firmware.hasNextFrame())
        prepare(firmware, next);

    const auto reply = platform_->receiveReply();
    slowestRoundTrip_ = std::max(slowestRoundTrip_, std::chrono::steady_clock::now() - sentAt);
    if (reply.size() < 2) {
        lastError_ = noReplyText;
        return false;
    }
    if (reply[1] == KeyboardSettings::frameAccepted)
        return true;
    throw SendFrameException(reply[1]);
}

} // namespace tesseler
