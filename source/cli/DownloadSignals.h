// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "SignalWaiter.h"
#include "firmware/DownloadProgressListener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tesseler {

class FirmwareDownloader;

// What Ctrl-C (SIGINT), SIGTERM and SIGHUP do to `tesseler download` while the object lives.
//
// Before the first frame nothing is written, so Ctrl-C or SIGTERM stops the command at once. Once
// frames go out a stop leaves the keyboard half-written: the first Ctrl-C only warns, a second
// one within confirmWindow (or SIGTERM) stops after the current frame, and the command says how
// far the download got and that the keyboard must be power-cycled and downloaded again. SIGHUP
// (the terminal went away) never stops a download. A signal the command was started with
// ignored stays ignored. Nor does the output going away (SIGPIPE from a closed pipe): it is
// ignored from construction on, for the rest of the process, since the command's last words may
// meet the closed pipe too; a write to it fails instead, and the progress display gives up.
//
// Built first thing in the command, before any MIDI client or thread exists (see SignalWaiter).
//
// Threads: the command's thread builds the object, runs the download (the listener calls) and
// asks it; the signal waiter's thread takes the signals and writes the warnings. The two share only
// atomics; the engine and the progress listener are touched on the command's thread alone, so a
// stop reaches the engine at its next listener call, which comes before its next frame.
class DownloadSignals final : public DownloadProgressListener {
public:
    // How soon a second Ctrl-C must follow the first to stop a download. Long enough to read the
    // two-line warning and press again on purpose; short enough that a Ctrl-C long after the
    // first (a stray key, or a user who decided to let the download finish) is not taken as the
    // confirmation of an old one.
    static constexpr std::chrono::seconds confirmWindow{5};
    // The status a shell reports for a command ended by SIGINT; used for every signal stop.
    static constexpr int interruptedStatus = 130;

    // Blocks the signals and starts the waiting thread. Warnings go to the file descriptor
    // `messages` in one write each, so that the waiting thread shares no stream with the rest
    // of the command. Throws std::system_error when the signals cannot be taken over.
    explicit DownloadSignals(int messages,
                             std::chrono::steady_clock::duration window = confirmWindow);
    ~DownloadSignals();
    DownloadSignals(const DownloadSignals&) = delete;
    DownloadSignals& operator=(const DownloadSignals&) = delete;

    // What the keyboard may hold when a stop comes before the first frame.
    enum class KeyboardState { untouched, maybeInLoader };
    // Between the steps before the download: throws CommandInterrupted when a stop was asked for.
    // maybeInLoader: the loader request went out and got no answer in time, so the message asks
    // for the power cycle.
    void checkStop(KeyboardState keyboard = KeyboardState::untouched) const;
    // From now on progress reports go on to `progress`, and a stop reaches `engine`. Set the
    // object as the engine's listener after this. Both must outlive the download.
    void watch(FirmwareDownloader& engine, DownloadProgressListener& progress);
    // After the download: throws CommandInterrupted when a stop cut it short, saying how far it
    // got. Returns when no stop was asked for, when it came after the last frame, and when the
    // download failed for a reason of its own (that failure is told as any other).
    void checkOutcome() const;

    void downloadStarted(std::int32_t total) override;
    void downloadProgress(std::int32_t done) override;
    void downloadFinished(bool success) override;

private:
    enum class Phase { Preparing, Sending, Stopping, Finished };
    using Signal = SignalWaiter::Signal;

    // On the waiting thread.
    void react(Signal signal, std::chrono::steady_clock::time_point now);
    void say(std::string_view text) const;
    static void ignoreBrokenPipes();

    const int messages_;
    const std::chrono::steady_clock::duration window_;
    std::atomic<Phase> phase_{Phase::Preparing};
    // The waiting thread's own: when the Ctrl-C that a second one would confirm came.
    std::optional<std::chrono::steady_clock::time_point> firstInterrupt_;
    // The command's thread's own.
    FirmwareDownloader* engine_ = nullptr;
    DownloadProgressListener* progress_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    // Last: its thread may call react as soon as it exists, and is ended before the rest goes.
    std::unique_ptr<SignalWaiter> waiter_;
};

} // namespace tesseler
