// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackMidiClient.h"

#include <cstring>
#include <jack/midiport.h>

namespace tesseler {

namespace {

// Passes MIDI events between JACK's process callback and the owner's thread through two byte
// queues, one for each direction. An event is stored in either queue as its size followed by its
// bytes, and both readers peek at the size and take the event only once all of it is there. The
// process callback fills the input queue and drains the output queue once per period, while
// takeMessage and send work on the other ends. The constructor creates the queues before it
// activates the client, and release closes the client before it frees them, because the callback
// uses both.
constexpr std::size_t queueSize = 1 << 20;
using EventSize = std::uint32_t;

} // namespace

JackMidiClient::JackMidiClient(const std::string& name, std::function<void()> wake)
    : wake_(std::move(wake)) {
    inQueue_ = jack_ringbuffer_create(queueSize);
    outQueue_ = jack_ringbuffer_create(queueSize);
    // The destructor does not run when a constructor throws, so each failure path here calls
    // release itself.
    if (inQueue_ == nullptr || outQueue_ == nullptr) {
        release();
        throw Error{"cannot allocate the MIDI queues"};
    }
    jack_status_t status{};
    // With these options the open fails instead of starting a server or picking another name when
    // this one is taken; `status` then tells the two cases apart.
    client_ = jack_client_open(
        name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (client_ == nullptr) {
        release();
        if ((status & JackNameNotUnique) != 0)
            throw Error{"a JACK client named \"" + name + "\" exists already"};
        throw Error{"cannot connect to the JACK server (is it running?)"};
    }
    input_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    output_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (input_ == nullptr || output_ == nullptr ||
        jack_set_process_callback(client_, &JackMidiClient::process, this) != 0) {
        release();
        throw Error{"cannot register the MIDI ports"};
    }
    // Both callbacks are set before activation, since the process callback can run as soon as the
    // client is active.
    jack_on_shutdown(client_, &JackMidiClient::shutdown, this);
    if (jack_activate(client_) != 0) {
        release();
        throw Error{"cannot activate the JACK client"};
    }
}

JackMidiClient::~JackMidiClient() {
    release();
}

// Copes with a half-built object: whatever is still null is skipped, and the pointers are cleared
// afterwards.
void JackMidiClient::release() {
    if (client_ != nullptr) {
        jack_client_close(client_); // no process callback runs after this
        client_ = nullptr;
    }
    if (inQueue_ != nullptr)
        jack_ringbuffer_free(inQueue_);
    if (outQueue_ != nullptr)
        jack_ringbuffer_free(outQueue_);
    inQueue_ = outQueue_ = nullptr;
}

// Peeking leaves the size in the queue, so an event whose bytes have not arrived yet is found
// again by the next call. `message` is changed only when the result is true.
bool JackMidiClient::takeMessage(std::vector<std::uint8_t>& message) {
    // The process thread writes the size before the bytes: take an event only once it is whole.
    EventSize size = 0;
    if (jack_ringbuffer_peek(inQueue_, reinterpret_cast<char*>(&size), sizeof size) !=
            sizeof size ||
        jack_ringbuffer_read_space(inQueue_) < sizeof size + size)
        return false;
    jack_ringbuffer_read_advance(inQueue_, sizeof size);
    message.resize(size);
    jack_ringbuffer_read(inQueue_, reinterpret_cast<char*>(message.data()), size);
    return true;
}

bool JackMidiClient::send(std::span<const std::uint8_t> event) {
    const auto size = static_cast<EventSize>(event.size());
    // Room is needed for the size as well: a 3-byte event takes 7 bytes. When it does not fit,
    // nothing is written.
    if (jack_ringbuffer_write_space(outQueue_) < sizeof size + size)
        return false;
    // One write of size and bytes together, so the process thread never sees half an event.
    std::vector<char> record(sizeof size + size);
    std::memcpy(record.data(), &size, sizeof size);
    std::memcpy(record.data() + sizeof size, event.data(), size);
    jack_ringbuffer_write(outQueue_, record.data(), record.size());
    return true;
}

int JackMidiClient::process(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackMidiClient*>(self);

    void* in = jack_port_get_buffer(client.input_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    bool received = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0)
            continue;
        const auto size = static_cast<EventSize>(event.size);
        // Checked for size and bytes together, so an event is queued whole or counted as lost; a
        // shorter one after it may still fit.
        if (jack_ringbuffer_write_space(client.inQueue_) < sizeof size + size) {
            client.lost_.fetch_add(1);
            continue;
        }
        jack_ringbuffer_write(client.inQueue_, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(client.inQueue_, reinterpret_cast<const char*>(event.buffer), size);
        received = true;
    }
    // One wake covers all events of the period, so the owner should call takeMessage until it
    // returns false.
    if (received)
        client.wake_();

    void* out = jack_port_get_buffer(client.output_, frames);
    // JACK does not empty the output buffer between periods, so this must come before the first
    // reserve, even when nothing is queued.
    jack_midi_clear_buffer(out);
    EventSize size = 0;
    while (jack_ringbuffer_peek(client.outQueue_, reinterpret_cast<char*>(&size), sizeof size) ==
               sizeof size &&
           jack_ringbuffer_read_space(client.outQueue_) >= sizeof size + size) {
        // Every event is placed at frame 0 of the period, in queue order. The space is reserved
        // before the queue is advanced, so an event that gets none stays queued in full.
        jack_midi_data_t* data = jack_midi_event_reserve(out, 0, size);
        if (data == nullptr)
            break; // the period's buffer is full: the rest goes out in the next period
        jack_ringbuffer_read_advance(client.outQueue_, sizeof size);
        jack_ringbuffer_read(client.outQueue_, reinterpret_cast<char*>(data), size);
    }
    return 0;
}

void JackMidiClient::shutdown(void* self) {
    auto& client = *static_cast<JackMidiClient*>(self);
    // Set before the wake, so that the woken owner already finds serverGone() true.
    client.serverGone_.store(true);
    client.wake_();
}

} // namespace tesseler
