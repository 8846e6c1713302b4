// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiFirmwareDownloader.h"

#include "firmware/KeyboardGoneException.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"
#include "midi/MidiTrace.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tesseler {

// Runs the question-and-answer dialogue with one keyboard's loader over a pair of MIDI ports.
// open() sends the loader request and turns the answer into true, false or an exception; a frame
// then goes through expectReply(), send() for its messages, requestSent() and receiveReply().
// Incoming bytes reach onMidiInput(), which builds whole sysex messages and has takeMessage() file
// a loader reply as the awaited one or as unexpected. The waiting caller shares that state under
// mutex_ and is woken through replied_.
MidiFirmwareDownloader::MidiFirmwareDownloader(Probing probing,
                                               std::optional<std::filesystem::path> lockFolder)
    : ownMidi_(std::make_unique<MidiSystem>()), midi_(*ownMidi_),
      discovery_(midi_, probing, std::move(lockFolder)) {}

MidiFirmwareDownloader::MidiFirmwareDownloader(MidiSystem& midi, Probing probing,
                                               std::optional<std::filesystem::path> lockFolder)
    : midi_(midi), discovery_(midi_, probing, std::move(lockFolder)) {}

// The body runs before any member is destroyed, so the input is gone while mutex_ and the buffers
// its callback uses still exist.
MidiFirmwareDownloader::~MidiFirmwareDownloader() {
    output_.reset();
    input_.reset();
}

std::filesystem::path MidiFirmwareDownloader::keyboardLockFolder() {
    return keyboardLockFolder(MidiSystem{}.api());
}

std::filesystem::path MidiFirmwareDownloader::keyboardLockFolder(MidiSystem::Api api) {
    const auto base = KeyboardLock::folder();
    if (api != MidiSystem::Api::jack)
        return base / "alsa";
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = server != nullptr && *server != '\0' ? server : "default";
    // The server's name becomes one folder name, whatever it holds: "jack-<name, escaped>".
    const std::string escaped = KeyboardLock::filePath({}, name).stem().string();
    // Keeps what follows the stem's first '-'; without one, npos + 1 wraps to 0 and the whole stem
    // is kept.
    return base / ("jack-" + escaped.substr(escaped.find('-') + 1));
}

std::vector<DownloadDevice> MidiFirmwareDownloader::enumerateDevices() {
    return discovery_.find();
}

bool MidiFirmwareDownloader::confirm(const DownloadDevice& device) {
    return discovery_.confirm(device);
}

bool MidiFirmwareDownloader::open(const DownloadDevice& device) {
    // The old input must be gone before the state is reset, or its late bytes could land in the
    // new dialogue. The reset in turn comes before the new input, whose callbacks may start at
    // once.
    close();
    resetDialogue();
    requests_ = 0;
    xrunsAtOpen_ = xrunsSeen_ = midi_.serverXruns();
    try {
        // The input opens before the output, so the loader cannot answer unheard. Open failures
        // other than PortGone pass through to the caller.
        input_ = std::make_unique<MidiInput>(midi_, this, device.inputId);
    } catch (const MidiInput::PortGone&) {
        throw KeyboardGoneException{};
    }
    output_ = std::make_unique<MidiOutput>(midi_, device.outputId);
    if (!output_->isOpen()) {
        close();
        throw KeyboardGoneException{};
    }
    // Each outcome but Ready closes both ports before it leaves, so they stay open only when true
    // is returned.
    switch (enterLoader()) {
    case LoaderState::Ready:
        return true;
    case LoaderState::ResetFirst:
        close();
        throw ProductResetException{};
    case LoaderState::Unanswered:
        close();
        throw LoaderUnansweredException{};
    case LoaderState::NotReady:
        break;
    }
    close();
    return false;
}

MidiFirmwareDownloader::LoaderState MidiFirmwareDownloader::enterLoader() {
    beginRequest();
    const auto request = KeyboardSettings::loaderRequest();
    // Marked before the bytes go: the answer can arrive on the MIDI thread before
    // sendLongMessage() returns, and takeMessage() would then file it as unexpected.
    markSent();
    output_->sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    auto reply = awaitReply(KeyboardSettings::loaderReplyTimeout);
    traceXruns();
    return loaderState(reply);
}

void MidiFirmwareDownloader::traceXruns() {
    const auto& trace = midi_.trace();
    if (!trace)
        return;
    const std::uint64_t xruns = midi_.serverXruns();
    // One note for each xrun since the last look: with 5 at open, 5 seen and 7 now, the notes are
    // numbered 1 and 2.
    for (; xrunsSeen_ < xruns; ++xrunsSeen_) {
        const std::string during =
            requests_ == 0 ? "the loader request" : "frame " + std::to_string(requests_);
        trace->note("the JACK server reported an xrun (" +
                    std::to_string(xrunsSeen_ + 1 - xrunsAtOpen_) +
                    " since the ports opened) while " + during +
                    " was in flight: MIDI messages may have been lost or repeated");
    }
}

MidiFirmwareDownloader::LoaderState
MidiFirmwareDownloader::loaderState(const std::vector<std::uint8_t>& reply) {
    if (reply.empty())
        return LoaderState::Unanswered;
    if (reply.size() < 2)
        return LoaderState::NotReady;
    if (reply[1] == KeyboardSettings::loaderReady)
        return LoaderState::Ready;
    if (reply[1] == KeyboardSettings::loaderResetFirst)
        return LoaderState::ResetFirst;
    return LoaderState::NotReady;
}

void MidiFirmwareDownloader::close() {
    input_.reset();
    output_.reset();
}

void MidiFirmwareDownloader::expectReply() {
    ++requests_;
    beginRequest();
    // A frame's messages leave in one cycle, as the keyboard answers only the whole frame.
    if (output_)
        output_->holdMessages();
}

bool MidiFirmwareDownloader::send(const std::vector<std::uint8_t>& message) {
    markSent();
    if (output_)
        output_->sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    return true;
}

void MidiFirmwareDownloader::requestSent() {
    if (output_)
        output_->releaseMessages();
}

// Messages held since expectReply() must be released before the wait, or the frame would not leave
// and the wait would run out. An empty result means a time-out.
std::vector<std::uint8_t> MidiFirmwareDownloader::receiveReply() {
    requestSent(); // for a caller that did not say so
    auto reply = awaitReply(KeyboardSettings::frameReplyTimeout);
    traceXruns();
    return reply;
}

std::optional<std::string> MidiFirmwareDownloader::unexpectedReply(std::chrono::milliseconds wait) {
    std::unique_lock lock{mutex_};
    // A look without a wait only reads the state: a timed wait of zero still reads the clock and
    // sleeps in the kernel until its timer fires (a millisecond in a VM), and this look sits
    // between a frame's reply and the next frame.
    if (wait > std::chrono::milliseconds::zero())
        replied_.wait_for(lock, wait * timeoutScale, [this] { return unexpected_.has_value(); });
    // Reading does not clear it: the first unexpected reply stays on record until open() resets
    // the dialogue.
    return unexpected_;
}

// A message may span several calls, so incoming_ keeps the unfinished part: 300 bytes arrive as
// 256 and 44, and only the second call completes the message.
void MidiFirmwareDownloader::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t /*timestamp*/) {
    bool news = false;
    {
        const std::lock_guard lock{mutex_};
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint8_t byte = data[i];
            if (byte == KeyboardSettings::sysexStart)
                incoming_.clear(); // a message cut short is dropped
            else if (incoming_.empty())
                continue; // the tail of a message whose start we never saw
            incoming_.push_back(byte);
            // takeMessage() stands left of || so that it runs for every finished message, even
            // when an earlier one in this call already made news.
            if (byte == KeyboardSettings::sysexEnd)
                news = takeMessage(std::exchange(incoming_, {})) || news;
        }
    }
    if (news)
        replied_.notify_all();
}

// Called with mutex_ held. Returns whether something a caller may be waiting for has changed.
bool MidiFirmwareDownloader::takeMessage(std::vector<std::uint8_t> message) {
    if (!KeyboardSettings::isLoaderReply(message))
        return false;
    // Taking the reply ends the waiting, so a second one to the same request falls through to
    // unexpected_.
    if (waitingForReply_ && sentSinceRequest_) {
        reply_ = std::move(message);
        waitingForReply_ = false;
        ++repliesTaken_;
        return true;
    }
    if (unexpected_)
        return false;
    // A reply before the request went out cannot answer it.
    unexpected_ = repliesTaken_ > 0 ? "the keyboard answered twice"
                                    : "the keyboard answered before it was asked";
    return true;
}

// From here until markSent() a loader reply counts as unexpected. An unexpected reply already on
// record is kept.
void MidiFirmwareDownloader::beginRequest() {
    const std::lock_guard lock{mutex_};
    waitingForReply_ = true;
    sentSinceRequest_ = false;
    reply_.clear();
}

void MidiFirmwareDownloader::markSent() {
    const std::lock_guard lock{mutex_};
    sentSinceRequest_ = true;
}

void MidiFirmwareDownloader::resetDialogue() {
    const std::lock_guard lock{mutex_};
    incoming_.clear();
    reply_.clear();
    waitingForReply_ = false;
    sentSinceRequest_ = false;
    repliesTaken_ = 0;
    unexpected_.reset();
}

// The condition is checked before sleeping, so a reply that came before this call is returned at
// once. An empty result means the time-out passed.
std::vector<std::uint8_t> MidiFirmwareDownloader::awaitReply(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    if (!replied_.wait_for(lock, timeout * timeoutScale, [this] { return !waitingForReply_; }))
        return {};
    return reply_;
}

} // namespace tesseler
