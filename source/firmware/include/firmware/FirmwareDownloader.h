// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "firmware/DownloadOutcome.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/DownloadRecorder.h"
#include "firmware/Firmware.h"
#include "firmware/FirmwareFrame.h"
#include "text/UserText.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tesseler {

// Sends a firmware image to a keyboard frame by frame through a Platform, which owns everything
// that touches the device.
//
// Threads: the window's thread constructs the engine (device discovery runs there) and sets the
// ports and the firmware before a download starts; download() then runs wholly on the worker
// thread, which also sets the listener, and calls the platform and the listener from there. A
// later discovery (findDevices) may run on a thread of its own while no download runs. The
// engine takes no lock: only one thread uses the platform at a time and nobody writes its fields
// meanwhile; the one exception is the stop request, an atomic any thread may set.
class FirmwareDownloader {
public:
    // Everything that touches the device. Called from one thread at a time.
    class Platform {
    public:
        virtual ~Platform() = default;

        // One entry per keyboard that can take a download.
        virtual std::vector<DownloadDevice> enumerateDevices() = 0;
        // Opens the device's two ports by their identities, checks that the ports opened are
        // those (never whatever stands at the listed indexes now), and puts the keyboard into its
        // loader; true when it is ready for frames. On false the ports are closed again. Throws
        // KeyboardGoneException, before anything is sent, when a port is gone or another holds
        // its place; may throw ProductResetException, and throws LoaderUnansweredException when
        // the loader request had no answer within its wait (the keyboard may be in its loader).
        virtual bool open(const DownloadDevice& device) = 0;
        // Closes both ports; harmless when nothing is open.
        virtual void close() = 0;
        // Forgets any reply bytes collected so far and starts waiting for a new reply.
        virtual void expectReply() = 0;
        // Sends the bytes as one system-exclusive message; false if sending failed.
        virtual bool send(const std::vector<std::uint8_t>& message) = 0;
        // Every message of the request begun by expectReply was sent: whatever the platform
        // holds back of them leaves now, before the caller turns to other work. receiveReply
        // follows.
        virtual void requestSent() {}
        // The reply (F0 ... F7) once complete, or an empty vector after the time-out.
        virtual std::vector<std::uint8_t> receiveReply() = 0;
        // Whether the keyboard sent a reply that no request awaited (a second reply to one
        // request, or one before anything was asked) since open; waits up to `wait` for one.
        // Says what happened, for the user; nothing when the dialogue is sound.
        virtual std::optional<std::string> unexpectedReply(std::chrono::milliseconds wait) = 0;
        // Whether the device's ports still carry its name and it answers the identity request
        // with its model. Opens and closes ports of its own; sends nothing else.
        virtual bool confirm(const DownloadDevice& device) = 0;
        // How many times the MIDI server has said so far that it could not run every client
        // in time (an xrun), which can drop or repeat messages. 0 where nothing says so.
        virtual std::uint64_t serverXruns() { return 0; }
    };

    // How long the engine listens after the last frame's reply for one more: a few of this
    // download's slowest round trips, within these bounds. A second reply comes right behind the
    // first (a period or two of the MIDI system, a few ms on USB), and a reply taken too early is
    // followed by the true one within a frame's round trip; a fixed quarter second cost a
    // download on a quick path some 3 % of its time.
    static constexpr std::chrono::milliseconds shortestLateReplyWait{20};
    static constexpr std::chrono::milliseconds lateReplyWait{250};
    static constexpr int lateReplyRoundTrips = 3;

    // Frame bytes per message, and the longest message (F0, two digits per byte, F7).
    static constexpr std::size_t chunkBytes = 23;
    static constexpr std::size_t maxMessageLength = 2 * chunkBytes + 2;

    // Takes the platform and asks it for the keyboards at once.
    explicit FirmwareDownloader(std::unique_ptr<Platform> platform);
    ~FirmwareDownloader();
    FirmwareDownloader(const FirmwareDownloader&) = delete;
    FirmwareDownloader& operator=(const FirmwareDownloader&) = delete;

    // The keyboards found at construction, by the last refreshDevices or as set by setDevices.
    const std::vector<DownloadDevice>& devices() const { return devices_; }
    // Asks the platform for the keyboards again.
    void refreshDevices();
    // Asks the platform for the keyboards without keeping the answer, so that a thread that has
    // the platform to itself meanwhile (no download runs, nobody confirms) can look while the
    // owner's thread goes on reading devices(); the owner then hands the answer to setDevices.
    std::vector<DownloadDevice> findDevices() { return platform_->enumerateDevices(); }
    void setDevices(std::vector<DownloadDevice> devices) { devices_ = std::move(devices); }
    // See Platform::confirm.
    bool confirmDevice(const DownloadDevice& device) { return platform_->confirm(device); }

    // The keyboard the next download goes to, as confirmed.
    const DownloadDevice& device() const { return device_; }
    void setDevice(DownloadDevice device) { device_ = std::move(device); }
    std::int32_t inputPort() const { return device_.inputPort; }
    std::int32_t outputPort() const { return device_.outputPort; }
    void setInputPort(std::int32_t port) { device_.inputPort = port; }
    void setOutputPort(std::int32_t port) { device_.outputPort = port; }

    // The firmware for the next download; setting one frees the previous one.
    Firmware* firmware() const { return firmware_.get(); }
    void setFirmware(std::unique_ptr<Firmware> firmware) { firmware_ = std::move(firmware); }

    // Not owned; null means no progress reports.
    DownloadProgressListener* listener() const { return listener_; }
    void setListener(DownloadProgressListener* listener) { listener_ = listener; }

    // Hears how the next download ends, once it sent its first frame; that download only, so that
    // a download prepared otherwise is never recorded with another's arrangement.
    void setRecorder(std::shared_ptr<DownloadRecorder> recorder) {
        recorder_ = std::move(recorder);
    }

    // Sends `firmware` from its current position to its end; the outcome goes to the listener.
    // Returns at once, silently, when a port index is negative, a stop was asked for or the
    // loader refuses to start. KeyboardGoneException, ProductResetException,
    // LoaderUnansweredException and any other
    // exception of Platform::open pass to the caller. A reply beyond one per frame fails the
    // download, also one that comes within the late wait (above) of the last frame's.
    void download(Firmware& firmware);

    // From any thread: the running download stops before its next frame (and fails), one not yet
    // started opens nothing. Stays asked for.
    void requestStop() { stopRequested_.store(true); }
    bool stopRequested() const { return stopRequested_.load(); }

    // Why the last download that reached the frames failed: the rejecting status's text
    // ("ERR_VERIFY", ...), "No reply", "Sending failed", what an unexpected reply told, or
    // stoppedText; empty after a success.
    const std::string& lastError() const { return lastError_; }
    // The status byte with which the keyboard refused a frame in the last download; none when
    // it failed otherwise or succeeded.
    std::optional<std::uint8_t> lastRejection() const { return lastRejection_; }
    // How many xruns the MIDI server reported while the last download that reached the frames
    // ran (Platform::serverXruns): a failure after any is the transport's before the keyboard's.
    std::uint64_t lastDownloadXruns() const { return lastDownloadXruns_; }
    // The engine's own words for lastError(), marked for the window's translator (which looks
    // them up by this text).
    static constexpr const char* stoppedText =
        translatable("tesseler::FirmwareDownloader", "stopped on request").text;
    static constexpr const char* noReplyText =
        translatable("tesseler::FirmwareDownloader", "No reply").text;
    static constexpr const char* sendingFailedText =
        translatable("tesseler::FirmwareDownloader", "Sending failed").text;

    // The wire form of one chunk of a frame: F0, each byte as two uppercase hex digits, F7.
    static std::vector<std::uint8_t> encodeMessage(std::span<const std::uint8_t> chunk);

private:
    // One frame as it goes on the wire, encoded before it is due. The messages keep their room
    // from frame to frame, so that after the first two no frame allocates.
    struct FrameMessages {
        std::vector<std::vector<std::uint8_t>> messages;
        bool ready = false; // holds the firmware's next frame (peeked at, not taken)
    };
    static void prepare(Firmware& firmware, FrameMessages& into);

    // Sends the frame's messages and, while its reply is awaited, prepares the firmware's next
    // frame into `next`. True when the keyboard accepted the frame, false when sending failed or
    // no usable reply came; throws SendFrameException when the keyboard rejected it.
    bool sendFrame(const FrameMessages& frame, Firmware& firmware, FrameMessages& next);
    // How long to listen for a reply beyond one per frame, from the round trips so far.
    std::chrono::milliseconds lateReplyWaitNow() const;
    // Hands the outcome to the recorder, dropping whatever it throws.
    void record(DownloadRecorder* recorder, const DownloadOutcome& outcome) const noexcept;

    // Destroyed in reverse: the device list, then the firmware, then the platform.
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<Firmware> firmware_;
    std::vector<DownloadDevice> devices_;
    DownloadDevice device_;
    DownloadProgressListener* listener_ = nullptr;
    std::shared_ptr<DownloadRecorder> recorder_;
    std::string lastError_;
    std::optional<std::uint8_t> lastRejection_;
    std::uint64_t lastDownloadXruns_ = 0;
    // The running download's slowest frame, from its first message to its reply.
    std::chrono::steady_clock::duration slowestRoundTrip_{};
    std::atomic<bool> stopRequested_{false};
};

} // namespace tesseler
