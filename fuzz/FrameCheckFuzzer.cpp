// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The simulated keyboard's frame check and its loader's message path, from arbitrary bytes.
// Input: a flag byte (bit 0: the next frame's address is known), that address (4 bytes), then the
// bytes checked as a frame, used as a block, and cut into messages after every F7.
#include "FrameCheck.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "SimulatedKeyboard.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

using namespace tesseler;
using KS = KeyboardSettings;

namespace {

bool isKnownStatus(std::uint8_t status) {
    return status == KS::frameAccepted || (status >= KS::errCrc && status <= KS::errErase) ||
           status == KS::errReset;
}

// Whatever a frame holds, the check says accepted only for the frame the package reader builds.
void checkFrame(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> expected) {
    const auto result = FrameCheck::check(bytes, expected);
    fuzzCheck(isKnownStatus(result.status), "the check answers a status the host knows");
    if (result.status != KS::frameAccepted) {
        fuzzCheck(result.data.empty(), "a rejected frame yields no data");
        return;
    }
    fuzzCheck(!expected || result.address == *expected,
              "an accepted frame has the expected address");
    fuzzCheck(result.data.size() == FirmwareFrame::blockSize &&
                  result.data.data() >= bytes.data() &&
                  result.data.data() + result.data.size() <= bytes.data() + bytes.size(),
              "accepted data is one block inside the frame");
    const FirmwareFrame rebuilt(result.data.first<FirmwareFrame::blockSize>(), result.address);
    fuzzCheck(
        std::equal(bytes.begin(), bytes.end(), rebuilt.bytes().begin(), rebuilt.bytes().end()),
        "an accepted frame is exactly the frame built for its block and address");
}

// A reply as the keyboard sends it, parts joined: F0, a known status, F7.
std::uint8_t replyStatus(const std::optional<SimulatedKeyboard::Reply>& reply) {
    fuzzCheck(reply.has_value(), "a frame gets a reply");
    std::vector<std::uint8_t> joined;
    for (const auto& part : reply->parts)
        joined.insert(joined.end(), part.begin(), part.end());
    fuzzCheck(joined.size() == 3 && joined[0] == KS::sysexStart && joined[2] == KS::sysexEnd &&
                  isKnownStatus(joined[1]),
              "a frame reply is F0, a status, F7");
    return joined[1];
}

std::optional<SimulatedKeyboard::Reply> sendFrame(SimulatedKeyboard& keyboard,
                                                  const FirmwareFrame& frame) {
    std::optional<SimulatedKeyboard::Reply> reply;
    const auto bytes = std::span(frame.bytes());
    for (std::size_t at = 0; at < bytes.size(); at += FirmwareDownloader::chunkBytes) {
        const auto chunk =
            bytes.subspan(at, std::min(FirmwareDownloader::chunkBytes, bytes.size() - at));
        reply = keyboard.receive(FirmwareDownloader::encodeMessage(chunk));
        fuzzCheck(reply.has_value() == (at + chunk.size() == bytes.size()),
                  "one reply per frame, after its last message");
    }
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const bool addressKnown = (input.byte() & 1) != 0;
    const std::uint32_t address = input.word();
    const std::optional<std::uint32_t> expected =
        addressKnown ? std::optional(address) : std::nullopt;
    const auto bytes = input.rest();

    checkFrame(bytes, expected);

    SimulatedKeyboard keyboard{SimulatedKeyboardOptions{}};
    fuzzCheck(keyboard.receive(KS::loaderRequest()).has_value(), "the loader answers");

    if (bytes.size() >= FirmwareFrame::blockSize) {
        const auto block = bytes.first<FirmwareFrame::blockSize>();
        const FirmwareFrame frame(block, address);
        const auto built = FrameCheck::check(frame.bytes(), expected);
        fuzzCheck(built.status == KS::frameAccepted, "a built frame is accepted");

        // Any one byte changed is noticed.
        std::vector<std::uint8_t> corrupted = frame.bytes();
        const std::size_t at = (std::size_t{bytes[0]} << 8 | bytes[1]) % corrupted.size();
        corrupted[at] = static_cast<std::uint8_t>(corrupted[at] + bytes[2] % 255 + 1);
        fuzzCheck(FrameCheck::check(corrupted, expected).status != KS::frameAccepted,
                  "a frame with one byte changed is rejected");

        // Sent as the host sends it, the keyboard takes the block into its image.
        fuzzCheck(replyStatus(sendFrame(keyboard, frame)) == KS::frameAccepted &&
                      std::equal(keyboard.image().begin(), keyboard.image().end(), block.begin(),
                                 block.end()),
                  "the keyboard keeps an accepted block");
    }

    // The bytes as loader messages, each ending at an F7. A loader request starts a new image.
    std::uint64_t acceptedSinceLoader = keyboard.counts().framesAccepted;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != KS::sysexEnd && i + 1 != bytes.size())
            continue;
        const auto message = bytes.subspan(start, i + 1 - start);
        start = i + 1;
        const auto before = keyboard.counts();
        const auto reply = keyboard.receive(message);
        const auto& after = keyboard.counts();
        if (after.frames != before.frames)
            replyStatus(reply);
        acceptedSinceLoader =
            after.loaderRequests != before.loaderRequests
                ? 0
                : acceptedSinceLoader + after.framesAccepted - before.framesAccepted;
    }
    const auto& counts = keyboard.counts();
    fuzzCheck(counts.frames == counts.framesAccepted + counts.framesRejected,
              "every frame is accepted or rejected");
    fuzzCheck(keyboard.image().size() == acceptedSinceLoader * FirmwareFrame::blockSize,
              "the image holds one block per accepted frame");
    return 0;
}
