// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SimulatedKeyboard.h"

#include "FrameCheck.h"
#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <sstream>

namespace tesseler {

namespace {

// The four-iterator form of std::equal compares the lengths as well, so a request with a byte too
// many or too few does not match and falls through to the later tests in receive().
template <std::size_t N>
bool equals(std::span<const std::uint8_t> message, const std::array<std::uint8_t, N>& expected) {
    return std::equal(message.begin(), message.end(), expected.begin(), expected.end());
}

} // namespace

SimulatedKeyboard::SimulatedKeyboard(SimulatedKeyboardOptions options)
    : options_(std::move(options)) {}

std::optional<SimulatedKeyboard::Reply>
SimulatedKeyboard::receive(std::span<const std::uint8_t> message) {
    using KS = KeyboardSettings;
    // Each message also adds to exactly one of the identity, loader, report, frame and other
    // counts below, so those five sum to this one.
    ++counts_.messages;
    if (equals(message, KS::identityRequest())) {
        ++counts_.identityRequests;
        const auto code = KS::codeForModel(options_.model);
        const auto answer = KS::identityReply(code, options_.deviceNumber);
        switch (options_.identity) {
        case SimulatedKeyboardOptions::Identity::None:
            return std::nullopt;
        case SimulatedKeyboardOptions::Identity::Long: {
            // The 15-byte form some devices send: a longer version field.
            std::vector<std::uint8_t> longer(answer.begin(), answer.end() - 1);
            // The six bytes go in where the end byte was left off, and the end byte follows them,
            // which makes the message six bytes longer than the normal answer.
            longer.insert(longer.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
            longer.push_back(KS::sysexEnd);
            return reply(longer, false);
        }
        case SimulatedKeyboardOptions::Identity::Normal:
            break;
        }
        return reply(answer, false);
    }
    if (equals(message, KS::loaderRequest())) {
        ++counts_.loaderRequests;
        const auto status = options_.loaderStatus.value_or(KS::loaderReady);
        // Set afresh by every loader request: one answered with another status, or not at all,
        // also ends loader mode, and frames sent after it count as other messages.
        inLoader_ = status == KS::loaderReady && !options_.loaderSilent;
        // A loader request begins a new download even when it is refused, so the half-read frame,
        // the numbering, the expected address and the image all go. The counts stay and run on
        // over all downloads.
        assembler_.reset();
        frameNumber_ = 0;
        nextAddress_.reset();
        image_.clear();
        if (options_.loaderSilent)
            return std::nullopt;
        auto answer = copied(reply(KS::statusReply(status), false));
        if (options_.loaderDelay.count() > 0)
            answer.delay = options_.loaderDelay;
        return answer;
    }
    if (equals(message, KS::reportRequest())) {
        ++counts_.reportRequests;
        std::vector<std::uint8_t> answer{KS::sysexStart};
        // Only seven bits may stand inside a system-exclusive message, as a set top bit marks a
        // status byte. A text byte 0xC3 goes out as 0x43.
        for (const char c : options_.report)
            answer.push_back(static_cast<std::uint8_t>(c) & 0x7F);
        answer.push_back(KS::sysexEnd);
        return reply(answer, false);
    }
    if (inLoader_ && FrameAssembler::isFrameMessage(message))
        return receiveFrameMessage(message);
    ++counts_.otherMessages;
    return std::nullopt;
}

std::optional<SimulatedKeyboard::Reply>
SimulatedKeyboard::receiveFrameMessage(std::span<const std::uint8_t> message) {
    using KS = KeyboardSettings;
    ++counts_.frameMessages;
    const auto outcome = assembler_.add(message);
    if (outcome == FrameAssembler::Outcome::Incomplete)
        return std::nullopt;
    ++counts_.frames;
    // Refused frames take a number too. With rejectFrame 3 the third frame is refused, and the
    // same frame sent again is number 4 and can pass.
    const std::uint32_t number = ++frameNumber_;
    std::uint8_t status = KS::errLen;
    FrameCheck::Result result{status, 0, {}};
    if (outcome == FrameAssembler::Outcome::Complete) {
        result = FrameCheck::check(assembler_.frame(), nextAddress_);
        status = result.status;
    } else {
        ++counts_.badMessages;
    }
    // Only a frame that passed its check gets the chosen status; one that failed keeps its own
    // error.
    if (status == KS::frameAccepted && options_.rejectFrame == number)
        status = options_.rejectStatus;
    if (options_.silentFrame == number) {
        // A keyboard that hangs at this frame: it neither keeps nor answers it.
        ++counts_.framesRejected;
        return std::nullopt;
    }
    if (status == KS::frameAccepted) {
        ++counts_.framesAccepted;
        // The image and the expected address move together, and only for an accepted frame. 0x100
        // data bytes at 0x1000 make the next address 0x1100.
        image_.insert(image_.end(), result.data.begin(), result.data.end());
        nextAddress_ = result.address + static_cast<std::uint32_t>(result.data.size());
    } else {
        ++counts_.framesRejected;
    }
    const bool slow = !options_.slowFrame || options_.slowFrame == number;
    return copied(reply(KS::statusReply(status), slow));
}

SimulatedKeyboard::Reply SimulatedKeyboard::copied(Reply answer) const {
    // A copy of the parts, because a vector must not insert a range of its own elements. Two parts
    // A B with three copies become A B A B A B, after a single delay.
    const auto parts = answer.parts;
    for (std::uint32_t copy = 1; copy < options_.replyCopies; ++copy)
        answer.parts.insert(answer.parts.end(), parts.begin(), parts.end());
    return answer;
}

SimulatedKeyboard::Reply SimulatedKeyboard::reply(std::span<const std::uint8_t> message,
                                                  bool slow) {
    ++counts_.replies;
    Reply answer;
    if (slow || !options_.slowFrame)
        answer.delay = options_.replyDelay;
    // Parts as a keyboard's USB interface cuts them: the first starts with F0, only the last
    // ends with F7.
    const std::size_t parts = std::clamp<std::size_t>(options_.replyParts, 1, message.size());
    const std::size_t step = message.size() / parts;
    for (std::size_t i = 0; i < parts; ++i) {
        const auto begin = message.begin() + static_cast<std::ptrdiff_t>(i * step);
        // The last part takes what the division leaves over: ten bytes in three parts go as 3, 3
        // and 4.
        const auto end = i + 1 == parts ? message.end() : begin + static_cast<std::ptrdiff_t>(step);
        answer.parts.emplace_back(begin, end);
    }
    return answer;
}

std::string SimulatedKeyboard::countsText() const {
    std::ostringstream text;
    text << "messages=" << counts_.messages << '\n'
         << "identity_requests=" << counts_.identityRequests << '\n'
         << "loader_requests=" << counts_.loaderRequests << '\n'
         << "report_requests=" << counts_.reportRequests << '\n'
         << "frame_messages=" << counts_.frameMessages << '\n'
         << "frames=" << counts_.frames << '\n'
         << "frames_accepted=" << counts_.framesAccepted << '\n'
         << "frames_rejected=" << counts_.framesRejected << '\n'
         << "bad_messages=" << counts_.badMessages << '\n'
         << "other_messages=" << counts_.otherMessages << '\n'
         << "replies=" << counts_.replies << '\n';
    return text.str();
}

} // namespace tesseler
