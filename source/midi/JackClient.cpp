// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackClient.h"

#include "JackDeviceNames.h"
#include "JackPort.h"
#include "midi/MidiSystem.h"

#include <algorithm>
#include <cerrno>
#include <jack/uuid.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tesseler {

namespace {

struct PortNamesFree {
    void operator()(const char** names) const { jack_free(static_cast<void*>(names)); }
};

struct JackFree {
    void operator()(char* text) const { jack_free(text); }
};

constexpr std::chrono::milliseconds pollInterval{1};
// How often a server that refused a client is asked again, and how far apart: about 2.5 s in all,
// the longest a loaded test server was seen to tidy up after a client.
constexpr int openRetries = 6;
constexpr std::chrono::milliseconds firstRetryDelay{40};
constexpr std::chrono::milliseconds longestRetryDelay{1000};
// How long a port made while the client runs waits for the server's reports at most, and how
// many cycles without one count as quiet.
constexpr std::chrono::seconds settleLimit{2};
constexpr std::uint64_t quietCycles = 2;

} // namespace

void JackClient::ClientCloser::operator()(jack_client_t* client) const {
    jack_client_close(client); // no process callback runs after this
}

namespace {

jack_client_t* openClient(const std::string& name) {
    auto delay = firstRetryDelay;
    for (int attempt = 0;; ++attempt) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status))
            return client;
        if ((status & JackServerFailed) != 0 || attempt == openRetries)
            return nullptr;
        std::this_thread::sleep_for(delay);
        delay = std::min(2 * delay, longestRetryDelay);
    }
}

} // namespace

std::shared_ptr<JackClient> JackClient::open(const std::string& name) {
    jack_client_t* client = openClient(name);
    return client != nullptr ? std::shared_ptr<JackClient>(new JackClient(client)) : nullptr;
}

JackClient::JackClient(jack_client_t* client) {
    sender_.owner = this;
    receiver_.owner = this;
    sender_.handle.reset(client);
    receiverName_ = std::string{jack_get_client_name(client)} + " in";
    // Before activation, as JACK requires; activation waits for the first port.
    jack_set_process_callback(client, &JackClient::process, &sender_);
    jack_set_graph_order_callback(client, &JackClient::graphChanged, this);
    jack_set_port_registration_callback(client, &JackClient::portRegistered, this);
    watch(client);
}

void JackClient::watch(jack_client_t* client) {
    jack_on_shutdown(client, &JackClient::shutdown, this);
    jack_set_xrun_callback(client, &JackClient::xrun, this);
}

// Every port in use holds the client, so only idle ones are left here; the close unregisters them.
JackClient::~JackClient() = default;

std::vector<JackClient::DevicePort> JackClient::deviceOutputs() const {
    return devicePorts(JackPortIsOutput);
}

std::vector<JackClient::DevicePort> JackClient::deviceInputs() const {
    return devicePorts(JackPortIsInput);
}

std::vector<JackClient::DevicePort> JackClient::devicePorts(unsigned long flags) const {
    // Both directions, so that a device's name is told apart from another client's the same way
    // in each (JackDeviceNames::tellClientsApart).
    std::vector<std::string> names;
    std::vector<std::string> devices;
    std::vector<std::string> uuids; // empty for a port of the other direction
    const std::unique_ptr<const char*, PortNamesFree> found{
        jack_get_ports(sender_.handle.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, 0)};
    for (auto name = found.get(); name != nullptr && *name != nullptr; ++name) {
        if (!MidiSystem::isDevicePort(*name))
            continue;
        const jack_port_t* port = jack_port_by_name(sender_.handle.get(), *name);
        names.emplace_back(*name);
        devices.push_back(JackDeviceNames::deviceOf(*name, aliasesOf(*name)));
        const bool wanted =
            port != nullptr && (static_cast<unsigned long>(jack_port_flags(port)) & flags) != 0;
        uuids.push_back(wanted ? uuidOf(port) : std::string{});
    }
    devices = JackDeviceNames::tellClientsApart(names, std::move(devices));
    std::vector<DevicePort> ports;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (!uuids[k].empty())
            ports.push_back({names[k], devices[k], uuids[k]});
    return ports;
}

std::string JackClient::portUuid(const std::string& portName) const {
    const jack_port_t* port = jack_port_by_name(sender_.handle.get(), portName.c_str());
    return port == nullptr ? std::string{} : uuidOf(port);
}

std::string JackClient::uuidOf(const jack_port_t* port) const {
    char text[JACK_UUID_STRING_SIZE] = {};
    jack_uuid_unparse(jack_port_uuid(port), text);
    const std::string name = jack_port_name(port);
    const std::string owner = name.substr(0, name.find(':'));
    const std::lock_guard lock{mutex_};
    const std::unique_ptr<char, JackFree> client{
        jack_get_uuid_for_client_name(sender_.handle.get(), owner.c_str())};
    return std::string{text} + " " + (client ? client.get() : "");
}

std::vector<std::string> JackClient::aliasesOf(const char* portName) const {
    std::vector<std::string> aliases;
    const jack_port_t* port = jack_port_by_name(sender_.handle.get(), portName);
    if (port == nullptr)
        return aliases; // gone since it was listed
    const auto size = static_cast<std::size_t>(jack_port_name_size());
    std::string first(size, '\0');
    std::string second(size, '\0');
    char* const buffers[2] = {first.data(), second.data()};
    // Both slots, whatever the count: PipeWire's libjack counts a port with only its second
    // alias as having one, and leaves the first slot empty.
    if (jack_port_get_aliases(port, buffers) < 0)
        return aliases;
    for (const std::string& buffer : {first, second}) {
        std::string alias = buffer.substr(0, buffer.find('\0')); // up to its terminating zero
        if (!alias.empty())
            aliases.push_back(std::move(alias));
    }
    return aliases;
}

std::unique_ptr<JackPort> JackClient::openInput(const std::string& peer, Receiver receiver) {
    return openPort(true, peer, std::move(receiver));
}

std::unique_ptr<JackPort> JackClient::openOutput(const std::string& peer) {
    return openPort(false, peer, {});
}

void JackClient::reserve(std::size_t inputs, std::size_t outputs) {
    const std::lock_guard lock{mutex_};
    for (const auto& [input, wanted] : {std::pair{true, inputs}, std::pair{false, outputs}}) {
        if (wanted == 0)
            continue;
        Side* side = sideOf(input);
        if (side == nullptr)
            return;
        while (side->idle.size() < wanted) {
            jack_port_t* port = makePort(*side, input);
            if (port == nullptr)
                return;
            side->idle.push_back(port);
        }
    }
}

JackClient::Side* JackClient::sideOf(bool input) {
    if (!input)
        return &sender_;
    if (!receiver_.handle) {
        jack_client_t* client = openClient(receiverName_);
        if (client == nullptr)
            return nullptr;
        receiver_.handle.reset(client);
        jack_set_process_callback(client, &JackClient::process, &receiver_);
        watch(client);
    }
    return &receiver_;
}

std::unique_ptr<JackPort> JackClient::openPort(bool input, const std::string& peer,
                                               Receiver receiver) {
    std::unique_ptr<JackPort> port{new JackPort(shared_from_this(), input, std::move(receiver))};
    const std::lock_guard lock{mutex_};
    if (serverGone())
        return nullptr;
    Side* side = sideOf(input);
    if (side == nullptr || !activate(*side, input))
        return nullptr;
    jack_port_t* handle = takePort(*side, input);
    if (handle == nullptr)
        return nullptr;
    port->port_ = handle;
    port->peer_ = peer;
    // In the process cycle before it is connected, so that an output's buffer is cleared in every
    // cycle the device may read it.
    side->ports.push_back(port.get());
    publish(*side);
    const char* own = jack_port_name(handle);
    jack_client_t* client = side->handle.get();
    port->connectedAt_ = side->cycles.load();
    const int connected =
        input ? jack_connect(client, peer.c_str(), own) : jack_connect(client, own, peer.c_str());
    if (connected != 0 && connected != EEXIST) {
        // Never connected, so it can go straight back.
        std::erase(side->ports, port.get());
        publish(*side);
        side->idle.push_back(handle);
        port->port_ = nullptr;
        return nullptr;
    }
    return port;
}

jack_port_t* JackClient::takePort(Side& side, bool input) {
    while (!side.idle.empty()) {
        jack_port_t* port = side.idle.back();
        side.idle.pop_back();
        // A patchbay or a monitor may have connected the port since its last use: what the next
        // user sends goes to the one device it names, so such a port goes.
        if (jack_port_connected(port) == 0)
            return port;
        jack_port_unregister(side.handle.get(), port);
    }
    return makePort(side, input);
}

jack_port_t* JackClient::makePort(Side& side, bool input) {
    if (side.active)
        awaitReportedChanges(side);
    // The process id keeps the names apart from another copy's on a server that lets two
    // clients share a name.
    const auto name = std::string{input ? "input-" : "output-"} + std::to_string(getpid()) + "-" +
                      std::to_string(++portsMade_);
    return jack_port_register(side.handle.get(), name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                              input ? JackPortIsInput : JackPortIsOutput, 0);
}

bool JackClient::activate(Side& side, bool input) {
    if (side.active)
        return true;
    // A download or a report needs a port of each direction: each is made while nothing can
    // report to its client yet.
    if (side.idle.empty()) {
        jack_port_t* port = makePort(side, input);
        if (port == nullptr)
            return false;
        side.idle.push_back(port);
    }
    side.active = jack_activate(side.handle.get()) == 0;
    return side.active;
}

bool JackClient::listen() {
    const std::lock_guard lock{mutex_};
    return !serverGone() && activate(sender_, false);
}

std::uint64_t JackClient::portChanges() const {
    const std::lock_guard lock{noticeMutex_};
    return portChanges_;
}

void JackClient::awaitPortChange(std::uint64_t seen, std::stop_token stop,
                                 Clock::time_point deadline) {
    std::unique_lock lock{noticeMutex_};
    noticed_.wait_until(lock, std::move(stop), deadline, [&] { return portChanges_ != seen; });
}

bool JackClient::dropOtherConnections(JackPort& port) {
    const std::lock_guard lock{mutex_};
    Side& side = port.isInput() ? receiver_ : sender_;
    const char** names = jack_port_get_connections(port.port_);
    if (names == nullptr)
        return false;
    bool dropped = false;
    const char* own = jack_port_name(port.port_);
    for (auto name = names; *name != nullptr; ++name) {
        if (port.peer_ == *name)
            continue;
        if (port.isInput())
            jack_disconnect(side.handle.get(), *name, own);
        else
            jack_disconnect(side.handle.get(), own, *name);
        dropped = true;
    }
    jack_free(static_cast<void*>(names));
    return dropped;
}

void JackClient::disconnectPort(JackPort& port) {
    const std::lock_guard lock{mutex_};
    Side& side = port.isInput() ? receiver_ : sender_;
    jack_port_disconnect(side.handle.get(), port.port_);
}

void JackClient::closePort(JackPort& port) {
    const std::lock_guard lock{mutex_};
    Side& side = port.isInput() ? receiver_ : sender_;
    std::erase(side.ports, &port);
    publish(side);
    side.idle.push_back(port.port_);
    port.port_ = nullptr;
}

void JackClient::publish(Side& side) {
    auto next = std::make_unique<const PortList>(side.ports);
    side.current.store(next.get());
    awaitCycleEnd(side);
    side.published = std::move(next);
}

void JackClient::awaitCycleEnd(const Side& side) {
    // A cycle that began after the store above reads the new list; only one already running may
    // still hold the old one. The process thread never waits on anything of ours, so it ends.
    if (!side.inCycle.load())
        return;
    const auto seen = side.cycles.load();
    while (side.inCycle.load() && side.cycles.load() == seen)
        std::this_thread::sleep_for(std::chrono::microseconds{100});
}

void JackClient::awaitReportedChanges(const Side& side) const {
    // A change reaches the graph at the start of a cycle; the server then reports it to every
    // client, this one's latency pass over its ports first, the graph order last. Two quiet
    // cycles in a row mean nothing is left to report.
    const auto deadline = Clock::now() + settleLimit;
    for (;;) {
        const auto seen = graphChanges_.load();
        awaitCycles(side, quietCycles, deadline);
        if (graphChanges_.load() == seen || serverGone() || Clock::now() >= deadline)
            return;
    }
}

void JackClient::awaitCycles(const Side& side, std::uint64_t count,
                             Clock::time_point deadline) const {
    const auto target = side.cycles.load() + count;
    while (side.cycles.load() < target && !serverGone() && Clock::now() < deadline)
        std::this_thread::sleep_for(pollInterval);
}

bool JackClient::inputsRun(std::uint64_t cycles, Clock::time_point deadline) const {
    const auto received = receiver_.cycles.load();
    const auto target = sender_.cycles.load() + cycles;
    while (receiver_.cycles.load() == received) {
        if (sender_.cycles.load() >= target)
            return false;
        if (serverGone() || Clock::now() >= deadline)
            return true;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

int JackClient::connections(const JackPort& port) const {
    return jack_port_connected(port.port_);
}

std::uint64_t JackClient::cycles(const JackPort& port) const {
    return (port.isInput() ? receiver_ : sender_).cycles.load();
}

void JackClient::awaitCycle(const JackPort& port, std::uint64_t cycle,
                            Clock::time_point deadline) const {
    const Side& side = port.isInput() ? receiver_ : sender_;
    while (side.cycles.load() < cycle && !serverGone() && Clock::now() < deadline)
        std::this_thread::sleep_for(pollInterval);
}

int JackClient::process(jack_nframes_t frames, void* self) {
    auto& side = *static_cast<Side*>(self);
    // Sequentially consistent, as the publishing thread's store and load: either it sees this
    // cycle running or this cycle sees its list.
    side.inCycle.store(true);
    const std::uint64_t cycle = side.cycles.load();
    // A late cycle loses what was to pass in it; PipeWire says nothing of it, but its clock
    // shows it.
    const jack_nframes_t now = jack_last_frame_time(side.handle.get());
    if (side.timed && now != side.lastFrame + frames)
        side.owner->noteSkippedPeriod(now);
    side.lastFrame = now;
    side.timed = true;
    if (const PortList* ports = side.current.load())
        for (JackPort* port : *ports)
            port->process(frames, cycle);
    side.cycles.fetch_add(1);
    side.inCycle.store(false);
    return 0;
}

int JackClient::graphChanged(void* self) {
    static_cast<JackClient*>(self)->graphChanges_.fetch_add(1);
    return 0;
}

void JackClient::portRegistered(jack_port_id_t /*port*/, int /*registered*/, void* self) {
    // Which port it was is for the listener to find out on a thread of its own.
    auto& client = *static_cast<JackClient*>(self);
    {
        const std::lock_guard lock{client.noticeMutex_};
        ++client.portChanges_;
    }
    client.noticed_.notify_all();
}

void JackClient::noteSkippedPeriod(jack_nframes_t at) {
    // The other side sees the same skip in the same cycle: once for both.
    jack_nframes_t counted = lastSkipAt_.load();
    if (counted != at && lastSkipAt_.compare_exchange_strong(counted, at))
        skippedPeriods_.fetch_add(1);
}

int JackClient::xrun(void* self) {
    static_cast<JackClient*>(self)->xruns_.fetch_add(1);
    return 0;
}

void JackClient::shutdown(void* self) {
    static_cast<JackClient*>(self)->serverGone_.store(true);
}

} // namespace tesseler
