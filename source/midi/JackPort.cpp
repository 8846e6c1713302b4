// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackPort.h"

#include <array>
#include <jack/midiport.h>
#include <thread>
#include <vector>

namespace tesseler {

namespace {

// Room for the messages of many frames; send() waits when it is full.
constexpr std::size_t queueSize = std::size_t{64} * 1024;
// How long send() waits for room and drain() for the queue to empty. Only a stalled server makes
// either last: every cycle empties the queue.
constexpr std::chrono::seconds stallLimit{5};
constexpr std::chrono::milliseconds pollInterval{1};
// The device reads our output buffer in the cycle that wrote it or, when it runs before us in the
// server's order, in the next one.
constexpr std::uint64_t readCycles = 2;
// Cycles after the server lists a connection until it surely carries data, and after it no
// longer lists one until no cycle uses it. jackd switches its graph at the next cycle; PipeWire
// lists a link before the link is running, and lost one message in some forty sent at once.
constexpr std::uint64_t settleCycles = 4;

} // namespace

JackPort::JackPort(std::shared_ptr<JackClient> client, bool input, JackClient::Receiver receiver)
    : client_(std::move(client)), input_(input), receiver_(std::move(receiver)),
      queue_(std::make_unique<MidiEventQueue>(queueSize)) {
    if (input_)
        deliverer_ = std::jthread{[this](const std::stop_token& stop) { deliver(stop); }};
}

JackPort::~JackPort() {
    if (port_ != nullptr) { // else never in the process cycle
        disconnect();
        awaitUnconnected();
        client_->closePort(*this);
    }
    stopDelivering();
}

void JackPort::stopDelivering() {
    if (!deliverer_.joinable())
        return;
    deliverer_.request_stop();
    arrivals_.fetch_add(1, std::memory_order_release);
    arrivals_.notify_one();
    deliverer_.join();
}

void JackPort::deliver(const std::stop_token& stop) {
    std::vector<std::uint8_t> event;
    for (;;) {
        const std::uint32_t seen = arrivals_.load(std::memory_order_acquire);
        while (const auto size = queue_->nextSize()) {
            event.resize(*size);
            queue_->pop(event.data());
            if (receiver_)
                receiver_(event);
        }
        if (stop.stop_requested())
            return;
        // Returns at once when the process thread queued more since the load above.
        arrivals_.wait(seen, std::memory_order_acquire);
    }
}

void JackPort::disconnect() {
    if (disconnected_ || port_ == nullptr)
        return;
    if (!input_)
        drain();
    client_->disconnectPort(*this);
    disconnected_ = true;
}

void JackPort::awaitUnconnected() {
    const auto deadline = Clock::now() + stallLimit;
    auto asked = client_->cycles(*this);
    while (client_->connections(*this) > 0 && !client_->serverGone() && Clock::now() < deadline) {
        // A client that follows the device's connections (a patchbay, a monitor) may connect the
        // port again from a list read before the disconnection: dropped once more, it is gone.
        if (client_->cycles(*this) >= asked + settleCycles) {
            client_->disconnectPort(*this);
            asked = client_->cycles(*this);
        }
        std::this_thread::sleep_for(pollInterval);
    }
    client_->awaitCycle(*this, client_->cycles(*this) + settleCycles, deadline);
}

bool JackPort::awaitLive(Clock::time_point deadline) {
    while (client_->connections(*this) == 0) {
        if (client_->serverGone() || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    // Counted from the connection's making, so that ports made together wait once.
    client_->awaitCycle(*this, connectedAt_ + settleCycles, deadline);
    // A patchbay may have connected the port to another device while it was idle or since it was
    // opened: nothing but the peer hears what is sent, or answers.
    if (client_->dropOtherConnections(*this))
        client_->awaitCycle(*this, client_->cycles(*this) + settleCycles, deadline);
    live_.store(true);
    return true;
}

bool JackPort::isConnectedTo(const std::string& peer) const {
    return port_ != nullptr && jack_port_connected_to(port_, peer.c_str()) != 0;
}

bool JackPort::send(std::span<const std::uint8_t> event) {
    if (input_ || event.empty() || event.size() > maxEventSize)
        return false;
    const auto deadline = Clock::now() + stallLimit;
    while (!queue_->push(event)) {
        queue_->release(); // what is held must make room
        if (client_->serverGone() || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    ++queuedEvents_;
    return true;
}

void JackPort::drain() {
    queue_->release();
    if (queuedEvents_ == 0 || !live_.load())
        return; // nothing was sent, or nothing could go out
    const auto deadline = Clock::now() + stallLimit;
    while (flushedEvents_.load() < queuedEvents_) {
        if (client_->serverGone() || Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(pollInterval);
    }
    // flushedAt_ counts the cycles before the last one that wrote: once the one after it has
    // ended too, the device has read everything.
    const auto target = flushedAt_.load() + readCycles;
    while (client_->cycles() < target && !client_->serverGone() && Clock::now() < deadline)
        std::this_thread::sleep_for(pollInterval);
}

void JackPort::process(jack_nframes_t frames, std::uint64_t cycle) {
    void* buffer = jack_port_get_buffer(port_, frames);
    if (input_) {
        receive(buffer);
        return;
    }
    jack_midi_clear_buffer(buffer);
    transmit(buffer, cycle);
}

void JackPort::receive(void* buffer) {
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool queued = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        if (queue_->push(std::span<const std::uint8_t>{event.buffer, event.size}))
            queued = true;
        else
            lostEvents_.fetch_add(1, std::memory_order_relaxed);
    }
    if (queued) {
        // The one system call the process thread makes: waking the deliverer when it waits,
        // which never blocks.
        arrivals_.fetch_add(1, std::memory_order_release);
        arrivals_.notify_one();
    }
}

void JackPort::transmit(void* buffer, std::uint64_t cycle) {
    std::uint64_t moved = 0;
    std::array<jack_midi_data_t, maxEventSize> event{};
    while (const auto size = queue_->nextSize()) {
        if (jack_midi_max_event_size(buffer) < *size)
            break; // the period's buffer is full: the rest goes in the next one
        // Through a copy of our own: JACK's write into its buffer, which the device reads, is
        // JACK's business.
        queue_->pop(event.data());
        jack_midi_event_write(buffer, 0, event.data(), *size);
        ++moved;
    }
    if (moved > 0) {
        flushedAt_.store(cycle);
        flushedEvents_.fetch_add(moved);
    }
}

} // namespace tesseler
