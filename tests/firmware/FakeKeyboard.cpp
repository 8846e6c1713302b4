// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FakeKeyboard.h"

#include "firmware/FirmwareFrame.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"

#include <algorithm>
#include <numeric>

namespace tesseler::test {

namespace {

// Plays the keyboard's end of a download in memory: it rebuilds frames from hex messages, checks
// them and answers from a script. For each frame expectReply empties the pending bytes, every send
// appends its decoded bytes, and receiveReply checks the result, queues an answer and hands out
// the oldest one queued. That order matters, because only expectReply clears the pending bytes.
// Script and record are public members which a test fills before the run and reads afterwards.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char* name(FakeKeyboard::Kind kind) {
    switch (kind) {
    case FakeKeyboard::Kind::Enumerate:
        return "enumerate";
    case FakeKeyboard::Kind::Open:
        return "open";
    case FakeKeyboard::Kind::Close:
        return "close";
    case FakeKeyboard::Kind::ExpectReply:
        return "expectReply";
    case FakeKeyboard::Kind::Send:
        return "send";
    case FakeKeyboard::Kind::ReceiveReply:
        return "receiveReply";
    case FakeKeyboard::Kind::Confirm:
        return "confirm";
    }
    return "?";
}

// Adds the bytes modulo 0x10000. A stored checksum is the negative of such a sum, so both together
// give 0: a sum of 0x1234 goes with a stored 0xEDCC.
std::uint16_t sum16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(
        std::accumulate(bytes.begin(), bytes.end(), 0u,
                        [](unsigned s, std::uint8_t b) { return (s + b) & 0xFFFFu; }));
}

// Low byte first, unlike a frame's length field: CC ED reads as 0xEDCC. The caller must make sure
// that at + 1 is inside the vector.
std::uint16_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

std::vector<DownloadDevice> FakeKeyboard::enumerateDevices() {
    calls.push_back({Kind::Enumerate, {}});
    return devices;
}

bool FakeKeyboard::open(const DownloadDevice& device) {
    calls.push_back({Kind::Open, {}});
    // Recorded before the loader state is looked at, so a refused or throwing open is listed too.
    openedPorts.emplace_back(device.inputPort, device.outputPort);
    switch (loader) {
    case Loader::Ready:
        portsOpen = true;
        return true;
    case Loader::NotReady:
        return false;
    case Loader::ResetFirst:
        throw ProductResetException{};
    case Loader::Unanswered:
        throw LoaderUnansweredException{};
    }
    return false;
}

void FakeKeyboard::close() {
    calls.push_back({Kind::Close, {}});
    portsOpen = false;
}

void FakeKeyboard::expectReply() {
    calls.push_back({Kind::ExpectReply, {}});
    pending_.clear();
}

bool FakeKeyboard::send(const std::vector<std::uint8_t>& message) {
    calls.push_back({Kind::Send, message});
    // This call is already in the record, so the count includes it. A failed message adds nothing
    // to the pending frame.
    if (failingSend && static_cast<int>(count(Kind::Send)) == *failingSend)
        return false;
    // The shortest message is one digit pair between the end bytes, such as F0 30 34 F7. The size
    // is tested first, so front and back are not reached on an empty message.
    const bool framed = message.size() >= 4 && message.size() % 2 == 0 &&
                        message.front() == KeyboardSettings::sysexStart &&
                        message.back() == KeyboardSettings::sysexEnd;
    if (!portsOpen || !framed) {
        // A wire fault does not make the send fail: the engine carries on, and the test finds the
        // fault in wireFault.
        wireFault = portsOpen ? "message not framed by F0 .. F7" : "send with the ports closed";
        return true;
    }
    for (std::size_t i = 1; i + 1 < message.size(); i += 2) {
        const int high = hexValue(message[i]);
        const int low = hexValue(message[i + 1]);
        if (high < 0 || low < 0) {
            wireFault = "not an uppercase hex digit";
            return true;
        }
        // The digits '1' and '6' give 1 << 4 | 6 = 0x16.
        pending_.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

std::vector<std::uint8_t> FakeKeyboard::receiveReply() {
    calls.push_back({Kind::ReceiveReply, {}});
    xruns += xrunsPerReply;
    frames.push_back(pending_);
    const int number = static_cast<int>(frames.size());
    const bool sound = frameIsSound(pending_);

    std::vector<std::uint8_t> reply;
    // A scripted reply replaces the computed one whatever the frame's state. If it is empty,
    // nothing is queued below.
    if (const auto scripted = replies.find(number); scripted != replies.end())
        reply = scripted->second;
    else {
        const auto status = KeyboardSettings::statusReply(sound ? KeyboardSettings::frameAccepted
                                                                : KeyboardSettings::errCrc);
        reply.assign(status.begin(), status.end());
    }
    // Data is kept only if the frame is sound and the reply accepts it, so a scripted refusal of a
    // good frame adds nothing. Soundness also guarantees the length that the offsets below rely
    // on.
    if (sound && reply.size() >= 2 && reply[1] == KeyboardSettings::frameAccepted) {
        const std::size_t dataAt = pending_.size() == FirmwareFrame::eraseLength ? 20 : 13;
        acceptedData.insert(acceptedData.end(), pending_.begin() + static_cast<long>(dataAt),
                            pending_.begin() + static_cast<long>(dataAt + 1024));
    }
    if (!reply.empty())
        for (int copy = 0; copy < replyCopies; ++copy)
            outbox_.push_back(reply);
    // A silent frame can still get an answer here, if an earlier frame left a spare copy in the
    // queue.
    if (outbox_.empty())
        return {};
    auto taken = std::move(outbox_.front());
    outbox_.pop_front();
    return taken;
}

// Looks at the queue without taking from it, and leaves no entry in calls, so callSummary does not
// show it.
std::optional<std::string> FakeKeyboard::unexpectedReply() {
    if (outbox_.empty())
        return std::nullopt;
    return "the keyboard answered twice";
}

bool FakeKeyboard::confirm(const DownloadDevice&) {
    calls.push_back({Kind::Confirm, {}});
    return confirms;
}

bool FakeKeyboard::frameIsSound(const std::vector<std::uint8_t>& frame) {
    if (frame.size() != FirmwareFrame::plainLength && frame.size() != FirmwareFrame::eraseLength)
        return false;
    // The length is tested against the two known sizes before this, so every fixed offset from
    // here on is in range.
    if (static_cast<std::size_t>(frame[0] << 8 | frame[1]) != frame.size() - 2)
        return false;
    if (!std::equal(KeyboardSettings::loaderKey.begin(), KeyboardSettings::loaderKey.end(),
                    frame.begin() + 2))
        return false;
    const std::size_t dataAt = frame.size() == FirmwareFrame::eraseLength ? 20 : 13;
    const std::span<const std::uint8_t> all(frame);
    const auto data = all.subspan(dataAt, 1024);
    // The cast drops the carry, as the addition is done in int: 0x1234 + 0xEDCC = 0x10000 becomes
    // 0.
    if (static_cast<std::uint16_t>(sum16(data) + littleEndian(frame, dataAt + 1024)) != 0)
        return false;
    // The outer checksum covers everything between the length field and itself, the data checksum
    // included: 1044 bytes of a 1048-byte frame.
    const auto covered = all.subspan(2, frame.size() - 4);
    return static_cast<std::uint16_t>(sum16(covered) + littleEndian(frame, frame.size() - 2)) == 0;
}

std::size_t FakeKeyboard::count(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
}

std::string FakeKeyboard::callSummary() const {
    std::string out;
    // The index jumps over a whole run at a time, so each run gives one word, with a count only
    // when it is longer than one.
    for (std::size_t i = 0; i < calls.size();) {
        std::size_t run = 1;
        while (i + run < calls.size() && calls[i + run].kind == calls[i].kind)
            ++run;
        if (!out.empty())
            out += ' ';
        out += name(calls[i].kind);
        if (run > 1)
            out += '*' + std::to_string(run);
        i += run;
    }
    return out;
}

} // namespace tesseler::test
