// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "OwnPorts.h"

#include "midi/MidiSystem.h"

#include <algorithm>
#include <jack/jack.h>
#include <memory>
#include <stdexcept>

namespace tesseler::test {

namespace {

struct ClientClose {
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};

// JACK hands out the names as one block: a single jack_free releases the array, and the names are
// not freed one by one.
struct NamesFree {
    void operator()(const char** names) const { jack_free(static_cast<void*>(names)); }
};

// Gives one entry per port, so a client with two ports appears twice.
std::vector<OwnPort> portsSeenBy(jack_client_t* census) {
    std::vector<OwnPort> found;
    const std::unique_ptr<const char*, NamesFree> ports{
        jack_get_ports(census, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)};
    // The array is null when no port matches, and otherwise ends with a null pointer.
    for (auto port = ports.get(); port != nullptr && *port != nullptr; ++port) {
        if (!MidiSystem::isOwnPort(*port))
            continue;
        // JACK returns null for a port without connections, so the pointer alone answers the
        // question.
        const std::unique_ptr<const char*, NamesFree> connections{
            jack_port_get_all_connections(census, jack_port_by_name(census, *port))};
        found.push_back(
            {MidiSystem::deviceName(*port, MidiSystem::Api::jack), connections != nullptr});
    }
    return found;
}

} // namespace

std::vector<OwnPort> ownPorts() {
    // Without JackUseExactName the server may alter a name already taken, so this works beside an
    // open PortCensus. When no client can be opened the result is empty, just as when there are no
    // ports.
    const std::unique_ptr<jack_client_t, ClientClose> census{
        jack_client_open("port-census", JackNoStartServer, nullptr)};
    return census ? portsSeenBy(census.get()) : std::vector<OwnPort>{};
}

PortCensus::PortCensus() : client_(jack_client_open("port-census", JackNoStartServer, nullptr)) {
    if (!client_)
        throw std::runtime_error("cannot open the JACK client port-census");
}

PortCensus::~PortCensus() = default;

std::vector<OwnPort> PortCensus::ports() const {
    return portsSeenBy(client_.get());
}

// Counts ports, not clients; zero can also mean that the server was not reached.
int connectedOwnPorts() {
    const auto ports = ownPorts();
    return static_cast<int>(std::count_if(ports.begin(), ports.end(),
                                          [](const OwnPort& port) { return port.connected; }));
}

} // namespace tesseler::test
