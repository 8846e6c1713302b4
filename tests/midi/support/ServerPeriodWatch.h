// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <cstdint>
#include <jack/jack.h>
#include <memory>

namespace tesseler::test {

// A JACK client without ports that counts the periods the server's clock skipped between two of
// its cycles. A server that does not wait for a late client (PipeWire, an asynchronous jackd)
// loses whatever MIDI that late cycle carried, for every client in the graph alike, so a count
// above zero during a test says its MIDI may have been lost on the way.
//
// Threads: the process thread writes the count and its own last frame time; any thread reads the
// count.
class ServerPeriodWatch {
public:
    // Throws std::runtime_error when the server does not take the client.
    ServerPeriodWatch();
    ~ServerPeriodWatch();
    ServerPeriodWatch(const ServerPeriodWatch&) = delete;
    ServerPeriodWatch& operator=(const ServerPeriodWatch&) = delete;

    std::uint64_t skippedPeriods() const { return skipped_.load(); }

private:
    static int process(jack_nframes_t frames, void* self);

    struct ClientCloser {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };
    std::unique_ptr<jack_client_t, ClientCloser> client_;
    std::atomic<std::uint64_t> skipped_{0};
    jack_nframes_t lastFrame_ = 0; // process thread
    bool timed_ = false;           // process thread
};

} // namespace tesseler::test
