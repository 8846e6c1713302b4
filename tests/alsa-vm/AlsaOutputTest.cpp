// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// A MIDI output on the ALSA sequencer of a real kernel (inside the tests' VM) against a receiver
// no USB keyboard shows: a program's sequencer port that stops reading its input, whose input
// pool fills.
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesseler::test {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A sequencer client with one port any program can send to, which reads nothing until asked.
class DeafReceiver {
public:
    DeafReceiver() {
        if (snd_seq_open(&sequencer_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
            throw std::runtime_error("cannot open the sequencer");
        snd_seq_set_client_name(sequencer_, "Deaf Keys");
        port_ = snd_seq_create_simple_port(
            sequencer_, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0)
            throw std::runtime_error("cannot make the port");
    }
    ~DeafReceiver() { snd_seq_close(sequencer_); }
    DeafReceiver(const DeafReceiver&) = delete;
    DeafReceiver& operator=(const DeafReceiver&) = delete;

    // The device name the program lists it under.
    std::string deviceName() const {
        return "Deaf Keys:in " + std::to_string(snd_seq_client_id(sequencer_)) + ":" +
               std::to_string(port_);
    }
    // What came since the last read: each system-exclusive event, and whether events were
    // refused for room meanwhile (the kernel then says so once and drops what was queued).
    struct Arrivals {
        std::vector<Bytes> events;
        bool overflowed = false;
    };
    Arrivals read() {
        Arrivals arrivals;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(sequencer_, &event);
            if (result == -ENOSPC) {
                arrivals.overflowed = true;
                continue;
            }
            if (result < 0)
                return arrivals;
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                arrivals.events.emplace_back(data, data + event->data.ext.len);
            }
        }
    }

private:
    snd_seq_t* sequencer_ = nullptr;
    int port_ = -1;
};

TEST(AlsaOutput, AReceiverThatStopsReadingEndsTheSendingWithoutAHang) {
    ASSERT_TRUE(std::filesystem::exists("/dev/snd/seq"))
        << "no ALSA sequencer: these cases run inside the VM (tests/alsa-vm/vm-run.sh)";
    DeafReceiver deaf;
    MidiSystem midi;
    ASSERT_EQ(midi.api(), MidiSystem::Api::alsa);
    const auto ports = MidiOutput::devicePorts(midi);
    const auto listed = std::find_if(ports.begin(), ports.end(), [&](const MidiPort& port) {
        return port.device == deaf.deviceName();
    });
    ASSERT_NE(listed, ports.end()) << deaf.deviceName() << " is not listed";
    MidiOutput output{midi, listed->id};
    ASSERT_TRUE(output.isOpen());

    // A frame's message at its longest: one whole event.
    Bytes message(MidiOutput::maxMessageLength, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    output.sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    const auto first = deaf.read();
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events.front(), message);

    // Far more than the receiver's input pool holds, while it reads nothing.
    constexpr int sent = 200;
    const auto started = Clock::now();
    for (int k = 0; k < sent; ++k)
        output.sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    const auto took = Clock::now() - started;
    EXPECT_TRUE(deaf.read().overflowed) << "the receiver's pool never filled";
    // The sending gives up once, after its stall limit (5 s), not again for every message that
    // follows (some fifteen minutes).
    EXPECT_LT(took, std::chrono::seconds{60});

    // Once it gave up, the port sends nothing more, though the receiver has room again: a
    // download then ends with no reply to its frame.
    output.sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    EXPECT_TRUE(deaf.read().events.empty());
}

} // namespace
} // namespace tesseler::test
