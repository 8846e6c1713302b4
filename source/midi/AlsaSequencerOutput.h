// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <alsa/asoundlib.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tesseler {

// An output port of a sequencer client of our own, subscribed to one device's port, that hands
// the sequencer ready events: a system-exclusive message goes as one event, directly to the
// device, with nothing to encode and no output buffer to drain. RtMidi runs every message byte
// by byte through ALSA's encoder and drains its buffer once per message, which took 1.5 to 2.5
// times as long per frame under emulation. The port is not exported: no one else can connect it.
//
// Used by one thread at a time.
class AlsaSequencerOutput {
public:
    // The longest event send() hands over in one piece.
    static constexpr std::size_t maxEventLength = 256;
    // How long send() keeps trying while the receiver has no room (a program that stopped
    // reading its input). After that the port sends nothing more: every later send fails at
    // once.
    static constexpr std::chrono::seconds stallLimit{5};

    // A client named as the program's with one port, subscribed to the port at `address`
    // ("client:port", numbers); null when that address cannot be read or any step fails.
    static std::unique_ptr<AlsaSequencerOutput> connect(std::string_view address);
    ~AlsaSequencerOutput();
    AlsaSequencerOutput(const AlsaSequencerOutput&) = delete;
    AlsaSequencerOutput& operator=(const AlsaSequencerOutput&) = delete;

    // Whether the subscription still stands (it goes with the device's client).
    bool connected() const;
    // The name RtMidi lists for the subscribed port now, "Tavrin:Tavrin MIDI 1 20:0"; empty when
    // the address holds no port.
    std::string destinationName() const;

    // Sends one message: a whole system-exclusive message (F0 ... F7, at most maxEventLength
    // bytes) as one event; anything else through ALSA's MIDI event encoder, in events of at most
    // maxEventLength bytes. False when the sequencer refused an event or the receiver had no
    // room for stallLimit.
    bool send(std::span<const std::uint8_t> message);

private:
    struct SequencerCloser {
        void operator()(snd_seq_t* sequencer) const;
    };
    struct EncoderFreer {
        void operator()(snd_midi_event_t* encoder) const;
    };

    AlsaSequencerOutput() = default;
    bool sendEncoded(std::span<const std::uint8_t> message);
    bool output(snd_seq_event_t& event);

    std::unique_ptr<snd_seq_t, SequencerCloser> sequencer_;
    std::unique_ptr<snd_midi_event_t, EncoderFreer> encoder_; // made on first use
    int port_ = -1;
    int destinationClient_ = -1;
    int destinationPort_ = -1;
    bool stalled_ = false;
};

} // namespace tesseler
