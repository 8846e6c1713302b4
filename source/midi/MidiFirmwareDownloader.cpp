#include "MidiFirmwareDownloader.h"

#include "KeyboardSettings.h"
#include "ProductResetException.h"

namespace tesseler {

MidiFirmwareDownloader::~MidiFirmwareDownloader() {
    output_.reset();
    input_.reset();
}

std::vector<DownloadDevice> MidiFirmwareDownloader::enumerateDevices() {
    std::vector<DownloadDevice> devices;
    const auto inputs = MidiInput::deviceNames();
    const auto outputs = MidiOutput::deviceNames();
    for (std::uint32_t i = 0; i < inputs.size(); ++i) {
        for (std::uint32_t j = 0; j < outputs.size(); ++j) {
            if (inputs[i] != outputs[j])
                continue;
            std::int32_t model = 0;
            try {
                model = probeDevice(i, j);
            } catch (const MidiInput::MidiInOpenFailure&) {
                continue; // held by another program, or gone since it was listed
            }
            if (model != 0)
                devices.push_back(DownloadDevice{model, static_cast<std::int32_t>(i),
                                                 static_cast<std::int32_t>(j)});
        }
    }
    return devices;
}

std::int32_t MidiFirmwareDownloader::probeDevice(std::uint32_t inputPort,
                                                 std::uint32_t outputPort) {
    MidiInput input{this, inputPort};
    MidiOutput output{outputPort};
    beginRequest();
    const auto request = KeyboardSettings::identityRequest();
    output.sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    const auto reply = awaitReply(KeyboardSettings::identityReplyTimeout);
    // An echo of the request (ALSA's "Midi Through") has the wrong length and byte 4, so it
    // never passes for a keyboard.
    return KeyboardSettings::modelFromIdentityReply(reply);
}

bool MidiFirmwareDownloader::open(std::int32_t inputPort, std::int32_t outputPort) {
    if (inputPort < 0 || outputPort < 0)
        return false;
    auto input = std::make_unique<MidiInput>(this, static_cast<std::uint32_t>(inputPort));
    input_ = std::move(input);
    output_ = std::make_unique<MidiOutput>(static_cast<std::uint32_t>(outputPort));
    switch (enterLoader()) {
    case LoaderState::Ready:
        return true;
    case LoaderState::ResetFirst:
        close();
        throw ProductResetException{};
    case LoaderState::NotReady:
        break;
    }
    close();
    return false;
}

MidiFirmwareDownloader::LoaderState MidiFirmwareDownloader::enterLoader() {
    beginRequest();
    const auto request = KeyboardSettings::loaderRequest();
    output_->sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    return loaderState(awaitReply(KeyboardSettings::loaderReplyTimeout));
}

MidiFirmwareDownloader::LoaderState
MidiFirmwareDownloader::loaderState(const std::vector<std::uint8_t>& reply) {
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
    beginRequest();
}

bool MidiFirmwareDownloader::send(const std::vector<std::uint8_t>& message) {
    if (output_)
        output_->sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    return true;
}

std::vector<std::uint8_t> MidiFirmwareDownloader::receiveReply() {
    return awaitReply(KeyboardSettings::frameReplyTimeout);
}

void MidiFirmwareDownloader::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t /*timestamp*/) {
    if (length == 0)
        return;
    {
        const std::lock_guard lock{mutex_};
        replyBuffer_.insert(replyBuffer_.end(), data, data + length);
        if (replyBuffer_.back() != KeyboardSettings::sysexEnd)
            return;
        waitingForReply_ = false;
    }
    replied_.notify_all();
}

void MidiFirmwareDownloader::beginRequest() {
    const std::lock_guard lock{mutex_};
    waitingForReply_ = true;
    replyBuffer_.clear();
}

std::vector<std::uint8_t> MidiFirmwareDownloader::awaitReply(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    if (!replied_.wait_for(lock, timeout * timeoutScale, [this] { return !waitingForReply_; }))
        return {};
    return replyBuffer_;
}

} // namespace tesseler
