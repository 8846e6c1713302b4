// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "JackClient.h"
#include "MidiEventQueue.h"

#include <atomic>
#include <cstdint>
#include <jack/jack.h>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace tesseler {

// One MIDI port of ours on the program's JACK client, connected to one port of a device, for one
// user. Made by JackClient::openInput and openOutput. Destroying it first lets an output pass on
// what was queued, then disconnects it and waits until the server's graph no longer holds the
// connection, and only then hands the JACK port back to the client, once no process cycle can
// still be using it: a graph that still held the old connection would lead the old device to
// whatever the port's next user sends.
//
// Threads: the owner's thread sends, waits, disconnects and destroys; JACK's process thread moves
// the events (process), and asks the server nothing: whether the port is connected is the
// owner's question. The process thread takes no lock, allocates nothing and never waits: the
// output queue has the owner as its one producer and the process thread as its one consumer;
// an input's queue has the process thread as its producer and the port's deliverer thread, which
// calls the receiver, as its consumer, woken through arrivals_. flushedAt_ and flushedEvents_
// are written by the process thread only.
class JackPort {
public:
    using Clock = JackClient::Clock;
    // The longest event send() takes.
    static constexpr std::size_t maxEventSize = 256;

    ~JackPort();
    JackPort(const JackPort&) = delete;
    JackPort& operator=(const JackPort&) = delete;

    bool isInput() const { return input_; }
    // Until the connection carries data, so that what is sent from then on reaches the device:
    // the server lists it, and a few cycles have run since (a server may list a connection
    // before its graph carries it; PipeWire does). False when the deadline passes or the server
    // goes first; what is sent then goes out all the same.
    bool awaitLive(Clock::time_point deadline);
    bool isLive() const { return live_.load(); }
    // Whether the server's graph connects this port to the port of that whole name now.
    bool isConnectedTo(const std::string& peer) const;

    // Output ports: queues one event for the process thread, which sends it once the connection
    // carries data; waits while the queue is full. False when it cannot go out (an input port, an
    // event too long, the server gone, or no room for a long time).
    bool send(std::span<const std::uint8_t> event);
    // Output ports: the events sent from hold() on go out together, in one cycle, once
    // release() is called (or the queue is full, or the port is disconnected): a request of many
    // messages split across two cycles would cost its answer a cycle.
    void hold() { queue_->hold(); }
    void release() { queue_->release(); }

    // Asks the server to drop the connection, without waiting; an output passes on what was queued
    // first. Destruction does it too; doing it for many ports before destroying them lets their
    // waits run side by side.
    void disconnect();

private:
    friend class JackClient;

    JackPort(std::shared_ptr<JackClient> client, bool input, JackClient::Receiver receiver);
    // Process thread, once a cycle; `cycle` counts the cycles before this one.
    void process(jack_nframes_t frames, std::uint64_t cycle);
    void receive(void* buffer);
    void transmit(void* buffer, std::uint64_t cycle);
    // Deliverer thread: hands what the process thread queued to the receiver, in order.
    void deliver(const std::stop_token& stop);
    void stopDelivering();
    // Until the device has had the chance to read everything queued.
    void drain();
    // Until the server lists no connection of the port and no cycle can still use one.
    void awaitUnconnected();

    std::shared_ptr<JackClient> client_;
    bool input_;
    JackClient::Receiver receiver_;
    std::unique_ptr<MidiEventQueue> queue_; // output: the owner's events; input: the device's
    jack_port_t* port_ = nullptr;   // set by the client before the port joins the process cycle
    std::string peer_;              // the whole name of the port it was opened to
    bool disconnected_ = false;     // owner's thread
    std::uint64_t connectedAt_ = 0; // the holding client's cycles when it was connected
    std::atomic<bool> live_{false}; // owner's thread
    // The last cycle that passed queued events on, then how many it and those before passed on.
    std::atomic<std::uint64_t> flushedAt_{0};
    std::atomic<std::uint64_t> flushedEvents_{0};
    std::uint64_t queuedEvents_ = 0; // owner's thread
    // Input ports: bumped by the process thread after it queued events; events that found no room.
    std::atomic<std::uint32_t> arrivals_{0};
    std::atomic<std::uint64_t> lostEvents_{0};
    std::jthread deliverer_; // input ports only; last, so that it stops before the rest goes
};

} // namespace tesseler
