// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesseler {

// One JACK client with one MIDI input and one MIDI output port: how the simulated keyboard
// appears as a single device.
//
// Threads: JACK's process thread moves events between the ports and two lock-free ring buffers
// and calls `wake` after input arrived (it must be safe there: no locks, no allocation). The
// owner's thread reads input with takeMessage and queues output with send. The shutdown flag is
// set by JACK's thread when the server goes away.
class JackMidiClient {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Opens and activates the client under exactly `name`; throws Error.
    JackMidiClient(const std::string& name, std::function<void()> wake);
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // The next received event, or false when none is waiting.
    bool takeMessage(std::vector<std::uint8_t>& message);
    // Queues one event for the output port; false when the queue is full.
    bool send(std::span<const std::uint8_t> event);

    // Events that arrived while the input queue was full.
    std::uint64_t lostEvents() const { return lost_.load(); }
    bool serverGone() const { return serverGone_.load(); }

private:
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);
    void release();

    std::function<void()> wake_;
    jack_ringbuffer_t* inQueue_ = nullptr;
    jack_ringbuffer_t* outQueue_ = nullptr;
    jack_client_t* client_ = nullptr;
    jack_port_t* input_ = nullptr;
    jack_port_t* output_ = nullptr;
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> serverGone_{false};
};

} // namespace tesseler
