// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Reply handling of the MIDI download platform, without any MIDI system: arbitrary requests,
// sends, received parts and reads, checked against a model of the rules: one reply per request,
// taken only once a message of the request went out; any other loader reply is unexpected; other
// messages are ignored. Input: a list of steps, each an operation byte (0 request, 1 received
// part: a length byte and up to 255 bytes, 2 read the reply, 3 judge the last message as loader
// and identity reply, 4 send).
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiFirmwareDownloader.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

using namespace tesseler;
using KS = KeyboardSettings;

namespace {

// What the platform must hold.
struct ReplyModel {
    std::vector<std::uint8_t> incoming; // the message being received, from its F0
    std::vector<std::uint8_t> last;     // the last whole message
    std::vector<std::uint8_t> reply;
    bool waiting = false;
    bool sent = false;
    bool taken = false; // a reply was taken since the platform was made
    bool unexpected = false;

    void receive(std::span<const std::uint8_t> part) {
        for (const auto byte : part) {
            if (byte == KS::sysexStart)
                incoming.clear();
            else if (incoming.empty())
                continue;
            incoming.push_back(byte);
            if (byte != KS::sysexEnd)
                continue;
            last = std::exchange(incoming, {});
            if (!KS::isLoaderReply(last))
                continue;
            if (waiting && sent) {
                reply = last;
                waiting = false;
                taken = true;
            } else {
                unexpected = true;
            }
        }
    }
};

void checkLoaderState(const std::vector<std::uint8_t>& reply) {
    using State = MidiFirmwareDownloader::LoaderState;
    State expected = State::NotReady;
    if (reply.empty())
        expected = State::Unanswered;
    else if (reply.size() >= 2 && reply[1] == KS::loaderReady)
        expected = State::Ready;
    else if (reply.size() >= 2 && reply[1] == KS::loaderResetFirst)
        expected = State::ResetFirst;
    fuzzCheck(MidiFirmwareDownloader::loaderState(reply) == expected,
              "the loader state is read from byte 1");
}

void checkIdentity(const std::vector<std::uint8_t>& reply) {
    const std::int32_t model = KS::modelFromIdentityReply(reply);
    if (model == 0)
        return;
    fuzzCheck(model == KS::tavrinModel || model == KS::olvaneModel, "a model is 1 or 2");
    fuzzCheck(reply.size() == 9 && reply[0] == 0xF0 && reply[1] == 0x7E && reply[3] == 0x06 &&
                  reply[4] == 0x02 && reply[8] == 0xF7 && reply[5] == KS::codeForModel(model),
              "only the 9-byte identity form with a model code names a keyboard");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    MidiFirmwareDownloader platform;
    ReplyModel model;
    std::uint32_t timestamp = 0;
    while (!input.empty()) {
        switch (input.byte() % 5) {
        case 0:
            platform.expectReply();
            model.waiting = true;
            model.sent = false;
            model.reply.clear();
            break;
        case 1: {
            const auto part = input.take(input.byte());
            platform.onMidiInput(part.data(), static_cast<std::uint32_t>(part.size()), ++timestamp);
            model.receive(part);
            break;
        }
        case 2: {
            // While a reply is still awaited the read would only wait out its time-out.
            if (model.waiting)
                break;
            const auto reply = platform.receiveReply();
            fuzzCheck(reply == model.reply, "a read gives the one reply taken for the request");
            fuzzCheck(reply.empty() || KS::isLoaderReply(reply), "a reply is a loader reply");
            fuzzCheck(platform.unexpectedReply(std::chrono::milliseconds{0}).has_value() ==
                          model.unexpected,
                      "a reply beyond one per request is unexpected, nothing else is");
            break;
        }
        case 3:
            checkLoaderState(model.last);
            checkIdentity(model.last);
            break;
        case 4:
            platform.send({KS::sysexStart, KS::sysexEnd});
            model.sent = true;
            break;
        }
    }
    return 0;
}
