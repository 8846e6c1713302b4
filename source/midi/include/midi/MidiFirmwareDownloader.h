// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/FirmwareDownloader.h"
#include "midi/KeyboardDiscovery.h"
#include "midi/MidiInput.h"
#include "midi/MidiInputListener.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tesseler {

// The download platform on MIDI ports: finds the keyboards by their identity answer, puts one
// into its loader, sends the engine's messages and collects the keyboard's replies.
//
// Threads: the platform operations run on one caller thread at a time (discovery on the window's
// thread, a download on the worker; see KeyboardDiscovery for its threads). onMidiInput runs on the
// MIDI system's thread. The reply state (the message being received, the reply taken, the flags and
// the unexpected reply) is shared between the two and guarded by mutex_; the caller waits on
// replied_. The ports belong to the caller thread.
class MidiFirmwareDownloader final : public FirmwareDownloader::Platform, public MidiInputListener {
public:
    static constexpr int timeoutScale = KeyboardDiscovery::timeoutScale;

    // Status of the keyboard after a loader request; Unanswered when no reply came in time.
    enum class LoaderState { Ready, ResetFirst, NotReady, Unanswered };

    using Probing = KeyboardDiscovery::Probing;

    // `lockFolder` holds the keyboards' download locks (see keyboardLockFolder and
    // KeyboardDiscovery).
    // Without a MidiSystem the platform keeps one of its own for its life.
    explicit MidiFirmwareDownloader(Probing probing = Probing::automatic,
                                    std::optional<std::filesystem::path> lockFolder = {});
    explicit MidiFirmwareDownloader(MidiSystem& midi, Probing probing = Probing::automatic,
                                    std::optional<std::filesystem::path> lockFolder = {});
    ~MidiFirmwareDownloader() override;
    MidiFirmwareDownloader(const MidiFirmwareDownloader&) = delete;
    MidiFirmwareDownloader& operator=(const MidiFirmwareDownloader&) = delete;

    // See KeyboardDiscovery::find.
    std::vector<DownloadDevice> enumerateDevices() override;
    // Opens the device's ports by their identities (see MidiInput, MidiOutput), which check
    // that the ports opened are the very ones listed. Throws KeyboardGoneException when one is
    // gone or another took its place, MidiInput::MidiInOpenFailure when the input cannot be
    // opened otherwise, ProductResetException when the keyboard must be reset first, and
    // LoaderUnansweredException when the loader request had no answer in time; nothing is sent
    // but the loader request, and no port is held afterwards, unless it returns true.
    bool open(const DownloadDevice& device) override;
    void close() override;
    void expectReply() override;
    bool send(const std::vector<std::uint8_t>& message) override;
    void requestSent() override;
    std::vector<std::uint8_t> receiveReply() override;
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds wait) override;
    // See KeyboardDiscovery::confirm.
    bool confirm(const DownloadDevice& device) override;
    std::uint64_t serverXruns() override { return midi_.serverXruns(); }

    // Where the download locks of the MIDI system in use live: in KeyboardLock::folder(), one
    // folder per MIDI system (and JACK server), since a name means a device only there. Without a
    // system, the one MidiSystem's default constructor takes.
    static std::filesystem::path keyboardLockFolder(MidiSystem::Api api);
    static std::filesystem::path keyboardLockFolder();

    // Received system-exclusive data: a whole message that can be a loader reply (see
    // KeyboardSettings::isLoaderReply) is the awaited reply when one is awaited and a message of
    // the request has gone out; any other such reply is unexpected. Other messages are ignored.
    // Not SysexReplies, which queues every reply for whoever asks next: a download must tell a
    // reply to the frame it sent from one that came early or twice, so each reply is judged, under
    // the lock, against the request in flight as it arrives.
    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t timestamp) override;

    // What a loader reply says: none (empty) is Unanswered, one shorter than 2 bytes not ready.
    static LoaderState loaderState(const std::vector<std::uint8_t>& reply);

private:
    // Starts waiting for the reply to a new request; the reply taken for the last one is
    // forgotten, a message still arriving is not.
    void beginRequest();
    // Before a message of the request goes out: from now on a reply can be its answer.
    void markSent();
    // Forgets the dialogue of the last download.
    void resetDialogue();
    // Judges one whole received message, under mutex_; true when a waiter should look.
    bool takeMessage(std::vector<std::uint8_t> message);
    // Waits until a whole reply has arrived or the time-out passes; the reply, or nothing.
    std::vector<std::uint8_t> awaitReply(std::chrono::milliseconds timeout);
    LoaderState enterLoader();
    // With a trace: one line for each xrun the server reported since the last look, naming the
    // request in flight.
    void traceXruns();

    std::unique_ptr<MidiSystem> ownMidi_;
    MidiSystem& midi_;
    KeyboardDiscovery discovery_;
    std::mutex mutex_;
    std::condition_variable replied_;
    std::vector<std::uint8_t> incoming_; // the message being received, from its F0
    std::vector<std::uint8_t> reply_;    // the reply taken for the current request
    bool waitingForReply_ = false;
    bool sentSinceRequest_ = false;
    std::uint64_t repliesTaken_ = 0;
    std::optional<std::string> unexpected_; // the first unexpected reply since the ports opened
    // Caller's thread: requests since the ports opened (0 the loader's, then the frames), and
    // the server's xruns when last looked at.
    std::uint64_t requests_ = 0;
    std::uint64_t xrunsAtOpen_ = 0;
    std::uint64_t xrunsSeen_ = 0;
    // Destroyed first, so no MIDI callback outlives the buffer.
    std::unique_ptr<MidiInput> input_;
    std::unique_ptr<MidiOutput> output_;
};

} // namespace tesseler
