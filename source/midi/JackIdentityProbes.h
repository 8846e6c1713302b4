#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <jack/jack.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tesseler {

// Asks many JACK MIDI devices for their identity at once, through one JACK client of its own.
//
// Every RtMidi port object is a JACK client, and the server spends tens of milliseconds on each
// client that comes or goes, telling every other client about it: probing four devices with port
// objects costs eight clients, more than the wait for their answers. This client lists the
// devices exactly as MidiInput and MidiOutput number them and gives each probed pair a port of
// each direction of its own, connected by name, so no index can shift under it.
//
// Threads: everything runs on the owner's thread except JACK's process callback, which sends the
// requests and queues the replies, one slot per pair, through atomics and lock-free ring buffers.
// The slots are made before the client is activated and not changed afterwards.
class JackIdentityProbes {
public:
    // Indexes into inputNames() and outputNames().
    using PortPair = std::pair<std::uint32_t, std::uint32_t>;

    // Opens the client and lists the devices. Without a JACK server both lists are empty.
    JackIdentityProbes();
    ~JackIdentityProbes();
    JackIdentityProbes(const JackIdentityProbes&) = delete;
    JackIdentityProbes& operator=(const JackIdentityProbes&) = delete;

    // Device names in MidiInput's and MidiOutput's order; entry k is device index k.
    const std::vector<std::string>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& outputNames() const { return outputNames_; }

    // Sends every pair the identity request at once and waits up to `timeout` from then on for
    // all answers; the model each pair answered with, 0 for none. Pairs asked together must not
    // share a port. The first call decides how many pairs a later call may ask at most
    // (std::logic_error).
    std::vector<std::int32_t> identify(const std::vector<PortPair>& pairs,
                                       std::chrono::milliseconds timeout);

private:
    struct Slot;
    struct ClientCloser {
        void operator()(jack_client_t* client) const;
    };

    void activate(std::size_t slotCount);
    // Until the process callback has run `count` more times, or the deadline.
    void awaitCycles(std::uint64_t count, std::chrono::steady_clock::time_point deadline) const;
    static int process(jack_nframes_t frames, void* self);

    std::vector<std::string> inputPorts_; // whole JACK port names, parallel to the names
    std::vector<std::string> outputPorts_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    // The process callback reads these until the client is closed, so the client goes first.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<std::uint64_t> cycles_{0};
    bool activationTried_ = false;
    bool active_ = false;
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

} // namespace tesseler
