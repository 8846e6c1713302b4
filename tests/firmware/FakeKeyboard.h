// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tesseler::test {

// The keyboard behind a FakePlatform: scripts its answers and records every platform call. It
// decodes the frame messages and checks each frame as a loader would (length field, loader key,
// both checksums), so a download it accepts went over the wire intact. Owned by the test; single
// thread.
class FakeKeyboard {
public:
    // Unanswered: no loader reply within the platform's wait (none at all, or a late one).
    enum class Loader { Ready, NotReady, ResetFirst, Unanswered };
    enum class Kind { Enumerate, Open, Close, ExpectReply, Send, ReceiveReply, Confirm };

    struct Call {
        Kind kind;
        std::vector<std::uint8_t> bytes; // the message of a Send
    };

    // --- script ---
    std::vector<DownloadDevice> devices;
    Loader loader = Loader::Ready;
    // Reply to frame N (counted from 1); an empty reply is silence. Frames not listed get
    // F0 1A F7 when they check out and F0 20 F7 (ERR_CRC) when they do not.
    std::map<int, std::vector<std::uint8_t>> replies;
    // The Nth Send (counted from 1) fails.
    std::optional<int> failingSend;
    // Every frame reply is sent this many times, as a keyboard or MIDI path that repeats them.
    int replyCopies = 1;
    // What confirm answers.
    bool confirms = true;
    // What the MIDI server has reported: xruns so far, and how many each frame's reply adds.
    std::uint64_t xruns = 0;
    std::uint64_t xrunsPerReply = 0;

    // --- platform side ---
    std::vector<DownloadDevice> enumerateDevices();
    bool open(const DownloadDevice& device);
    void close();
    void expectReply();
    bool send(const std::vector<std::uint8_t>& message);
    std::vector<std::uint8_t> receiveReply();
    std::optional<std::string> unexpectedReply();
    bool confirm(const DownloadDevice& device);

    // --- record ---
    std::vector<Call> calls;
    std::vector<std::pair<std::int32_t, std::int32_t>> openedPorts;
    // Each frame as decoded from its messages, in the order they were completed.
    std::vector<std::vector<std::uint8_t>> frames;
    // The data of every accepted frame, in order.
    std::vector<std::uint8_t> acceptedData;
    bool portsOpen = false;
    // Set when a message was not F0, uppercase hex pairs, F7, or came with the ports closed.
    std::optional<std::string> wireFault;

    // The calls as text, runs of one kind folded: "open expectReply send*46 receiveReply close".
    std::string callSummary() const;
    std::size_t count(Kind kind) const;

    // Whether a frame checks out as a loader checks it.
    static bool frameIsSound(const std::vector<std::uint8_t>& frame);

private:
    std::vector<std::uint8_t> pending_;
    // Replies sent and not yet taken, oldest first: a copy beyond one per frame waits here and is
    // taken for the next frame's, as it would be on a wire.
    std::deque<std::vector<std::uint8_t>> outbox_;
};

} // namespace tesseler::test
