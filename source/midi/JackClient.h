// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <algorithm>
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

// The program's own JACK clients: "Preset Tesseler" for the ports that send and "Preset
// Tesseler in" for those that receive (see Side). A download, a report or a probe takes MIDI
// ports of them for as long as it needs them, each connected to one port of a device, so a JACK
// user sees the same two clients of ours however many ports come and go. The ports' names carry
// the process id: a server that gives a second program the same client name (PipeWire does)
// would otherwise give it the same port names too, and a connection made by name would reach the
// other program's port.
//
// A port given back is disconnected and kept for the next user rather than unregistered: libjack's
// notification thread walks the client's list of ports without a lock whenever the server's graph
// changes, and registering or unregistering a port changes that list from the caller's thread, so
// doing it while the client runs now and then makes that thread read freed memory. Ports are
// therefore made before the client is activated where the need is known (reserve); one made later
// first waits until the changes made before it have been reported.
//
// Threads: any thread may list devices and take or give back ports; those go one at a time
// (mutex_). Each client's process thread reaches its ports in use through an immutable list
// published by an atomic pointer. A list that was replaced, and a port taken out of it, are freed
// or handed on only after the process cycle that may still be using them has ended (the side's
// inCycle and cycles).
// JACK's notification thread counts graph changes (graphChanges_), counts the ports the server
// reports registered or gone (portChanges_, under noticeMutex_, waking whoever waits for one in
// awaitPortChange), sets serverGone_ when the server goes away and counts xruns (xruns_). It
// calls nothing of libjack. Each process callback also counts the periods the server's clock
// skipped or repeated since the side's last cycle (skippedPeriods_), which PipeWire reports as
// no xrun.
class JackClient : public std::enable_shared_from_this<JackClient> {
public:
    using Clock = std::chrono::steady_clock;
    // Called with every event an input port receives, in order, on a thread of the port's own
    // (never JACK's process thread); it must never close a port of this client.
    using Receiver = std::function<void(std::span<const std::uint8_t> event)>;

    // A client of that name, or null when no server takes it. A server now and then refuses a
    // client while it still tidies up after one of the same name that just left, so a server that
    // answered is asked again a few times, ever longer apart; a missing server is not.
    static std::shared_ptr<JackClient> open(const std::string& name);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // A device's MIDI port: its whole JACK name, the device it belongs to (JackDeviceNames), and
    // what tells it from a port registered later under its name (uuidOf).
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
    // What tells a port from one registered later under its name, as text: the port's UUID and
    // its client's. The port's alone is not enough: jackd makes it from the port's slot in the
    // server, which the next port registered takes again once the port is gone; a client's is
    // never given again.
    std::string uuidOf(const jack_port_t* port) const;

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
    // How many xruns the server has reported to our clients: cycles in which a client was late,
    // when an asynchronous server drops or repeats what was to pass. PipeWire reports none: there
    // they are the periods its clock moved on by without a cycle of ours, or with two.
    std::uint64_t xruns() const { return std::max(xruns_.load(), skippedPeriods_.load()); }
    // How many process cycles the client of the outputs has run.
    std::uint64_t cycles() const { return sender_.cycles.load(); }
    // Whether the client of the inputs still runs: true once it ends a cycle, false when the
    // client of the outputs ends `cycles` cycles first. The server runs the inputs' client only
    // after every client feeding them has ended its cycle, so a device whose client never ends
    // one (stuck in it, or activated without a process callback) holds all our inputs back for
    // as long as its output is connected to one. True when neither client runs before the
    // deadline: a stalled server is no device's doing.
    bool inputsRun(std::uint64_t cycles, Clock::time_point deadline) const;

private:
    friend class JackPort;
    struct ClientCloser {
        void operator()(jack_client_t* client) const;
    };
    using PortList = std::vector<JackPort*>;
    // One JACK client of ours and the ports of one direction on it. The keyboard answers what
    // our output sent it; were both ports on one client, the server's graph would hold a loop
    // through the keyboard, and JACK delays what closes a loop by a cycle: a reply would reach us
    // a cycle after the keyboard wrote it. With the outputs on one client and the inputs on
    // another, the server runs the sender, then the keyboard, then the receiver in one cycle.
    struct Side {
        PortList ports;                            // under mutex_: the ports in use
        std::unique_ptr<const PortList> published; // under mutex_; what current points to
        std::vector<jack_port_t*> idle;            // under mutex_
        bool active = false;                       // under mutex_
        std::atomic<const PortList*> current{nullptr};
        std::atomic<bool> inCycle{false};
        std::atomic<std::uint64_t> cycles{0};
        JackClient* owner = nullptr;
        jack_nframes_t lastFrame = 0; // the process thread's: the server's time of its last cycle
        bool timed = false;           // the process thread's: lastFrame holds a time
        // Closed first: its process callback reads the rest.
        std::unique_ptr<jack_client_t, ClientCloser> handle;
    };

    explicit JackClient(jack_client_t* client);
    std::unique_ptr<JackPort> openPort(bool input, const std::string& peer, Receiver receiver);
    // Under mutex_: the side of that direction, its client opened if need be; null on failure.
    Side* sideOf(bool input);
    // Under mutex_: an idle port of that direction, made if there is none. Null on failure.
    jack_port_t* takePort(Side& side, bool input);
    jack_port_t* makePort(Side& side, bool input);
    bool activate(Side& side, bool input);
    void disconnectPort(JackPort& port);
    // Drops every connection of the port but the one to its peer; true when there was one.
    bool dropOtherConnections(JackPort& port);
    // Takes the port out of the process cycle and keeps it for the next user. Called by ~JackPort.
    void closePort(JackPort& port);
    // Hands the process thread a copy of the side's ports and frees the old list once no cycle
    // uses it.
    static void publish(Side& side);
    static void awaitCycleEnd(const Side& side);
    // Until the server has reported every change of its graph made so far.
    void awaitReportedChanges(const Side& side) const;
    void awaitCycles(const Side& side, std::uint64_t count, Clock::time_point deadline) const;
    // For JackPort, on its owner's thread: the connections the server lists for the port, and
    // the cycles of the client that holds it.
    int connections(const JackPort& port) const;
    std::uint64_t cycles(const JackPort& port) const;
    // Until the client that holds the port has run `cycle` cycles.
    void awaitCycle(const JackPort& port, std::uint64_t cycle, Clock::time_point deadline) const;
    std::vector<DevicePort> devicePorts(unsigned long flags) const;
    std::vector<std::string> aliasesOf(const char* portName) const;
    static int process(jack_nframes_t frames, void* self);
    static int graphChanged(void* self);
    static void portRegistered(jack_port_id_t port, int registered, void* self);
    static void shutdown(void* self);
    static int xrun(void* self);
    // From a process callback: the server's frame time did not follow on from the side's last.
    void noteSkippedPeriod(jack_nframes_t at);
    void watch(jack_client_t* client);

    // Also taken around every request to the server: libjack's request channel is one socket per
    // client, and two threads asking at once read each other's answers (a client UUID asked for
    // from two threads came back empty in most tries, and the client was then cut off).
    mutable std::mutex mutex_;
    std::uint64_t portsMade_ = 0; // under mutex_; numbers the port names
    std::string receiverName_;    // under mutex_
    std::atomic<std::uint64_t> graphChanges_{0};
    std::atomic<bool> serverGone_{false};
    std::atomic<std::uint64_t> xruns_{0};
    // Periods the server's clock skipped or repeated, each counted once whichever side saw it.
    std::atomic<std::uint64_t> skippedPeriods_{0};
    std::atomic<jack_nframes_t> lastSkipAt_{0};
    mutable std::mutex noticeMutex_;
    std::condition_variable_any noticed_;
    std::uint64_t portChanges_ = 0; // under noticeMutex_
    // Closed first: the callbacks read everything above. The sender is the client the program
    // is known by, which also lists the devices and hears the server's news; the receiver is
    // opened when the first input port is needed.
    Side receiver_;
    Side sender_;
};

} // namespace tesseler
