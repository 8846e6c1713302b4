// Reply handling of the MIDI download platform, without any MIDI system: arbitrary requests,
// received parts and reads, checked against the hand-over rules. Input: a list of steps, each an
// operation byte (0 request, 1 received part: a length byte and up to 255 bytes, 2 read the
// reply, 3 judge the bytes as loader and identity replies).
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "KeyboardSettings.h"
#include "MidiFirmwareDownloader.h"

#include <optional>
#include <vector>

using namespace tesseler;
using KS = KeyboardSettings;

namespace {

// What the platform must hold: every byte since the last request, and whether one is awaited.
struct ReplyModel {
    std::vector<std::uint8_t> buffer;
    bool waiting = false;
    // Length of the buffer when the awaited reply was complete.
    std::optional<std::size_t> completedAt;
};

void checkLoaderState(const std::vector<std::uint8_t>& reply) {
    using State = MidiFirmwareDownloader::LoaderState;
    State expected = State::NotReady;
    if (reply.size() >= 2 && reply[1] == KS::loaderReady)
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
        switch (input.byte() % 4) {
        case 0:
            platform.expectReply();
            model = ReplyModel{{}, true, std::nullopt};
            break;
        case 1: {
            const auto part = input.take(input.byte());
            platform.onMidiInput(part.data(), static_cast<std::uint32_t>(part.size()), ++timestamp);
            model.buffer.insert(model.buffer.end(), part.begin(), part.end());
            if (!part.empty() && model.buffer.back() == KS::sysexEnd) {
                if (model.waiting)
                    model.completedAt = model.buffer.size();
                model.waiting = false;
            }
            break;
        }
        case 2: {
            // While a reply is still awaited the read would only wait out its time-out.
            if (model.waiting)
                break;
            const auto reply = platform.receiveReply();
            fuzzCheck(reply == model.buffer, "a read gives every byte since the request");
            if (model.completedAt) {
                fuzzCheck(reply.size() >= *model.completedAt &&
                              reply[*model.completedAt - 1] == KS::sysexEnd,
                          "the reply read ends with F7 where it was complete");
            }
            break;
        }
        case 3:
            checkLoaderState(model.buffer);
            checkIdentity(model.buffer);
            break;
        }
    }
    return 0;
}
