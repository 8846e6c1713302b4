// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <jack/jack.h>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace tesseler {

class JackPort;

// The program's own JACK client. A download, a report or a probe takes MIDI ports of it for as
// long as it needs them, each connected to one port of a device, so a JACK user sees one client of
// ours however many ports come and go.
//
// A port given back is disconnected and kept for the next user rather than unregistered: libjack's
// notification thread walks the client's list of ports without a lock whenever the server's graph
// changes, and registering or unregistering a port changes that list from the caller's thread, so
// doing it while the client runs now and then makes that thread read freed memory. Ports are
// therefore made before the client is activated where the need is known (reserve); one made later
// first waits until the changes made before it have been reported.
//
// Threads: any thread may list devices and take or give back ports; those go one at a time
// (mutex_). JACK's process thread reaches the ports in use through an immutable list published by
// an atomic pointer. A list that was replaced, and a port taken out of it, are freed or handed on
// only after the process cycle that may still be using them has ended (inCycle_ and cycles_).
// JACK's notification thread counts graph changes (graphChanges_), counts the ports the server
// reports registered or gone (portChanges_, under noticeMutex_, waking whoever waits for one in
// awaitPortChange) and sets serverGone_ when the server goes away. It calls nothing of libjack.
class JackClient : public std::enable_shared_from_this<JackClient> {
public:
    using Clock = std::chrono::steady_clock;
    // Called on JACK's process thread with every event an input port receives; it must return
    // quickly and never close a port of this client.
    using Receiver = std::function<void(std::span<const std::uint8_t> event)>;

    // A client of that name, or null when no server takes it. A server now and then refuses a
    // client while it still tidies up after one of the same name that just left, so a server that
    // answered is asked again a few times, ever longer apart; a missing server is not.
    static std::shared_ptr<JackClient> open(const std::string& name);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // A device's MIDI port: its whole JACK name, the device it belongs to (JackDeviceNames), and
    // its UUID, which the server gives anew to every port registered, also under an old name.
    struct DevicePort {
        std::string port;
        std::string device;
        std::string uuid;
        friend bool operator==(const DevicePort&, const DevicePort&) = default;
    };

    // The devices' MIDI ports in the server's order, ours left out: the outputs are what our
    // inputs read, the inputs what our outputs send to. Device index k of MidiInput is
    // deviceOutputs()[k], of MidiOutput deviceInputs()[k].
    std::vector<DevicePort> deviceOutputs() const;
    std::vector<DevicePort> deviceInputs() const;

    // The UUID of the port of that name now; empty when there is none.
    std::string portUuid(const std::string& portName) const;

    // Makes sure this many ports of each direction can be taken without making one while the
    // client runs.
    void reserve(std::size_t inputs, std::size_t outputs);

    // A port of ours connected to the device port `peer`. Null when none can be had or connected
    // (the device left, the server went away). The connection carries data only once
    // JackPort::awaitLive says so.
    std::unique_ptr<JackPort> openInput(const std::string& peer, Receiver receiver);
    std::unique_ptr<JackPort> openOutput(const std::string& peer);

    // Makes the client run, if nothing has yet, so that the server reports port changes to it;
    // false when it cannot. Best called once the first discovery has reserved its ports.
    bool listen();
    // How many ports, ours included, the server has reported registered or unregistered.
    std::uint64_t portChanges() const;
    // Until portChanges() differs from `seen`, `stop` is requested or the deadline passes. A
    // server that goes away wakes nobody (JACK allows its shutdown callback no lock): the deadline
    // bounds the wait.
    void awaitPortChange(std::uint64_t seen, std::stop_token stop, Clock::time_point deadline);

    bool serverGone() const { return serverGone_.load(); }
    std::uint64_t cycles() const { return cycles_.load(); }
    // Until the process callback has run `count` more times, the deadline passes or the server
    // goes away.
    void awaitCycles(std::uint64_t count, Clock::time_point deadline) const;

private:
    friend class JackPort;
    struct ClientCloser {
        void operator()(jack_client_t* client) const;
    };
    using PortList = std::vector<JackPort*>;

    explicit JackClient(jack_client_t* client);
    std::unique_ptr<JackPort> openPort(bool input, const std::string& peer, Receiver receiver);
    // Under mutex_: an idle port of that direction, made if there is none. Null on failure.
    jack_port_t* takePort(bool input);
    jack_port_t* makePort(bool input);
    bool activate();
    void disconnectPort(JackPort& port);
    // Takes the port out of the process cycle and keeps it for the next user. Called by ~JackPort.
    void closePort(JackPort& port);
    // Hands the process thread a copy of ports_ and frees the old list once no cycle uses it.
    void publish();
    void awaitCycleEnd() const;
    // Until the server has reported every change of its graph made so far.
    void awaitReportedChanges() const;
    std::vector<DevicePort> devicePorts(unsigned long flags) const;
    std::vector<std::string> aliasesOf(const char* portName) const;
    static int process(jack_nframes_t frames, void* self);
    static int graphChanged(void* self);
    static void portRegistered(jack_port_id_t port, int registered, void* self);
    static void shutdown(void* self);

    std::mutex mutex_;
    PortList ports_;                            // under mutex_: the ports in use
    std::unique_ptr<const PortList> published_; // under mutex_; what current_ points to
    std::vector<jack_port_t*> idleInputs_;      // under mutex_
    std::vector<jack_port_t*> idleOutputs_;     // under mutex_
    std::uint64_t portsMade_ = 0;               // under mutex_; numbers the port names
    bool active_ = false;                       // under mutex_
    std::atomic<const PortList*> current_{nullptr};
    std::atomic<bool> inCycle_{false};
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> graphChanges_{0};
    std::atomic<bool> serverGone_{false};
    mutable std::mutex noticeMutex_;
    std::condition_variable_any noticed_;
    std::uint64_t portChanges_ = 0; // under noticeMutex_
    // Closed first: the callbacks read everything above.
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

} // namespace tesseler
