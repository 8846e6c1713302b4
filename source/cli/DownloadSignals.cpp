// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadSignals.h"

#include "CommandInterrupted.h"
#include "cli/DownloadProgressPrinter.h"
#include "download/DownloadTexts.h"
#include "firmware/FirmwareDownloader.h"

#include <string>

namespace tesseler {

namespace {

constexpr const char* nothingSent = "stopped; nothing was sent";

// The cast drops fractions: a window of 2500 ms is announced as 2 seconds.
std::string warningText(std::chrono::steady_clock::duration window) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(window).count();
    return "tesseler: stopping now would leave the keyboard half-written, so the download goes "
           "on.\ntesseler: press Ctrl-C again within " +
           std::to_string(seconds) + " seconds to stop it anyway\n";
}

} // namespace

DownloadSignals::DownloadSignals(int messages, std::chrono::steady_clock::duration window)
    : messages_(messages), window_(window),
      waiter_(std::make_unique<SignalWaiter>(
          [this](Signal signal) { react(signal, std::chrono::steady_clock::now()); })) {
    ignoreBrokenPipes();
}

DownloadSignals::~DownloadSignals() = default;

// Moves phase_ from Preparing or Sending to Stopping, and leaves the engine alone: the download
// callbacks pass the stop on. Each move is a compare-exchange, so a stop and a phase change that
// coincide cannot overwrite each other.
void DownloadSignals::react(Signal signal, std::chrono::steady_clock::time_point now) {
    if (signal == Signal::HangUp)
        return; // the terminal went away: the download goes on without it
    Phase phase = Phase::Preparing;
    // On failure the exchange loads the actual phase into phase, which the checks below rely on.
    if (phase_.compare_exchange_strong(phase, Phase::Stopping))
        return; // nothing written yet: the command stops at its next step
    if (phase != Phase::Sending)
        return; // stopping already, or over
    // Only an interrupt needs confirming; a termination signal goes straight to the stop. With a
    // window of 10 seconds, presses at 0 and 12 seconds both warn, since the late one opens a new
    // window, and a third at 15 stops.
    if (signal == Signal::Interrupt && !(firstInterrupt_ && now - *firstInterrupt_ < window_)) {
        firstInterrupt_ = now;
        say(warningText(window_));
        return;
    }
    // The download may have finished meanwhile; then there is nothing to stop.
    if (phase_.compare_exchange_strong(phase, Phase::Stopping))
        say("tesseler: stopping after the current frame\n");
}

// For the steps before the first frame, where a pending stop can end the command by exception with
// the keyboard's contents untouched.
void DownloadSignals::checkStop(KeyboardState keyboard) const {
    if (phase_.load() != Phase::Stopping)
        return;
    if (keyboard == KeyboardState::maybeInLoader)
        throw CommandInterrupted(std::string{nothingSent} +
                                     ", but the keyboard may be waiting in its loader. " +
                                     DownloadTexts::powerCycleNow,
                                 interruptedStatus);
    throw CommandInterrupted(nothingSent, interruptedStatus);
}

// Keeps plain pointers: both objects must outlive the callbacks, and the engine also
// checkOutcome(), which reads its last error.
void DownloadSignals::watch(FirmwareDownloader& engine, DownloadProgressListener& progress) {
    engine_ = &engine;
    progress_ = &progress;
}

void DownloadSignals::downloadStarted(std::int32_t total) {
    started_ = true;
    total_ = total;
    // Leaving Preparing here is what makes later interrupts ask for confirmation.
    Phase phase = Phase::Preparing;
    // A stop that came while the loader was asked for must land before the first frame.
    if (!phase_.compare_exchange_strong(phase, Phase::Sending) && phase == Phase::Stopping &&
        engine_ != nullptr)
        engine_->requestStop();
    if (progress_ != nullptr)
        progress_->downloadStarted(total);
}

void DownloadSignals::downloadProgress(std::int32_t done) {
    done_ = done;
    // The stop reaches the engine here, between frames, not from react().
    if (phase_.load() == Phase::Stopping && engine_ != nullptr)
        engine_->requestStop();
    if (progress_ != nullptr)
        progress_->downloadProgress(done);
}

void DownloadSignals::downloadFinished(bool success) {
    finished_ = true;
    succeeded_ = success;
    Phase phase = Phase::Sending;
    // Succeeds only from Sending: a phase of Stopping stays, so that checkOutcome() still knows a
    // stop was asked for.
    phase_.compare_exchange_strong(phase, Phase::Finished);
    if (progress_ != nullptr)
        progress_->downloadFinished(success);
}

// Throws only when the stop is what ended the download; otherwise it returns and the caller
// reports success or the failure itself.
void DownloadSignals::checkOutcome() const {
    if (phase_.load() != Phase::Stopping)
        return;
    if (!started_)
        throw CommandInterrupted(nothingSent, interruptedStatus);
    if (!finished_ || succeeded_)
        return; // the stop came after the last frame: everything was written
    // A failure with another text has its own cause, which must not be reported as a requested
    // stop.
    if (engine_ != nullptr && engine_->lastError() != FirmwareDownloader::stoppedText)
        return;
    if (done_ == 0)
        throw CommandInterrupted(std::string{"stopped before the first frame; nothing was sent, "
                                             "but the keyboard waits in its loader. "} +
                                     DownloadTexts::powerCycleNow,
                                 interruptedStatus);
    // With 500 of 2000 bytes done, the text says 25%.
    throw CommandInterrupted(
        "download stopped on request after " + std::to_string(done_) + " of " +
            std::to_string(total_) + " bytes (" +
            std::to_string(DownloadProgressPrinter::percentage(done_, total_)) +
            "%); the keyboard is half-written.\n" + DownloadTexts::powerCycleAndRetry,
        interruptedStatus);
}

} // namespace tesseler
