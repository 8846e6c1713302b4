// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AlsaSequencerOutput.h"

#include "midi/MidiSystem.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <charconv>
#include <optional>
#include <thread>

namespace tesseler {

namespace {

using Clock = std::chrono::steady_clock;

// How often a send whose receiver has no room tries again. The room is in the receiver's input
// pool, which nothing of ours can wait on.
constexpr std::chrono::milliseconds retryInterval{1};

constexpr std::uint8_t sysexStart = 0xF0;
constexpr std::uint8_t sysexEnd = 0xF7;

std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value < 0)
        return std::nullopt;
    return value;
}

// The bytes between are not looked at: they reach the device as they stand, as on JACK.
bool isWholeSysex(std::span<const std::uint8_t> message) {
    return message.size() >= 2 && message.front() == sysexStart && message.back() == sysexEnd;
}

} // namespace

void AlsaSequencerOutput::SequencerCloser::operator()(snd_seq_t* sequencer) const {
    snd_seq_close(sequencer);
}

void AlsaSequencerOutput::EncoderFreer::operator()(snd_midi_event_t* encoder) const {
    snd_midi_event_free(encoder);
}

std::unique_ptr<AlsaSequencerOutput> AlsaSequencerOutput::connect(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return nullptr;
    const auto client = number(address.substr(0, colon));
    const auto port = number(address.substr(colon + 1));
    if (!client || !port)
        return nullptr;

    std::unique_ptr<AlsaSequencerOutput> output{new AlsaSequencerOutput};
    snd_seq_t* opened = nullptr;
    // Non-blocking: a receiver without room makes a send fail at once instead of waiting in the
    // kernel, so that send() bounds the wait.
    if (snd_seq_open(&opened, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    output->sequencer_.reset(opened);
    // One of ours: the program's listings leave it out.
    snd_seq_set_client_name(opened, std::string{MidiSystem::clientName}.c_str());
    output->port_ = snd_seq_create_simple_port(
        opened, "output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (output->port_ < 0 || snd_seq_connect_to(opened, output->port_, *client, *port) < 0)
        return nullptr;
    output->destinationClient_ = *client;
    output->destinationPort_ = *port;
    return output;
}

AlsaSequencerOutput::~AlsaSequencerOutput() = default;

bool AlsaSequencerOutput::connected() const {
    snd_seq_port_subscribe_t* subscription = nullptr; // on the stack: nothing to free
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_addr_t sender{};
    sender.client = static_cast<unsigned char>(snd_seq_client_id(sequencer_.get()));
    sender.port = static_cast<unsigned char>(port_);
    snd_seq_addr_t destination{};
    destination.client = static_cast<unsigned char>(destinationClient_);
    destination.port = static_cast<unsigned char>(destinationPort_);
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &destination);
    return snd_seq_get_port_subscription(sequencer_.get(), subscription) == 0;
}

std::string AlsaSequencerOutput::destinationName() const {
    snd_seq_client_info_t* client = nullptr; // on the stack: nothing to free
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    if (snd_seq_get_any_client_info(sequencer_.get(), destinationClient_, client) < 0 ||
        snd_seq_get_any_port_info(sequencer_.get(), destinationClient_, destinationPort_, port) < 0)
        return {};
    // As RtMidi names it, so that it reads as the listing's name of the port.
    return std::string{snd_seq_client_info_get_name(client)} + ":" +
           snd_seq_port_info_get_name(port) + " " + std::to_string(destinationClient_) + ":" +
           std::to_string(destinationPort_);
}

bool AlsaSequencerOutput::send(std::span<const std::uint8_t> message) {
    if (message.empty())
        return true;
    if (message.size() > maxEventLength || !isWholeSysex(message))
        return sendEncoded(message);
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, port_);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    // The sequencer only reads the bytes.
    snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
    return output(event);
}

bool AlsaSequencerOutput::sendEncoded(std::span<const std::uint8_t> message) {
    if (!encoder_) {
        snd_midi_event_t* made = nullptr;
        if (snd_midi_event_new(maxEventLength, &made) < 0)
            return false;
        encoder_.reset(made);
    }
    snd_midi_event_reset_encode(encoder_.get());
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, port_);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    for (const std::uint8_t byte : message) {
        // An event is complete at its last byte; a system-exclusive one also whenever the
        // encoder's buffer is full, and it goes on with the rest.
        if (snd_midi_event_encode_byte(encoder_.get(), byte, &event) == 1 && !output(event))
            return false;
    }
    return true;
}

bool AlsaSequencerOutput::output(snd_seq_event_t& event) {
    if (stalled_)
        return false;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        const int result = snd_seq_event_output_direct(sequencer_.get(), &event);
        if (result >= 0)
            return true;
        if (result != -EAGAIN)
            return false;
        const auto now = Clock::now();
        if (!deadline) {
            deadline = now + stallLimit;
        } else if (now >= *deadline) {
            stalled_ = true;
            return false;
        }
        std::this_thread::sleep_for(retryInterval);
    }
}

} // namespace tesseler
