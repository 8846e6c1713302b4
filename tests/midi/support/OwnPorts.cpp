// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "OwnPorts.h"

#include "midi/MidiSystem.h"

#include <algorithm>
#include <jack/jack.h>
#include <memory>

namespace tesseler::test {

namespace {

struct ClientClose {
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};

struct NamesFree {
    void operator()(const char** names) const { jack_free(static_cast<void*>(names)); }
};

} // namespace

std::vector<OwnPort> ownPorts() {
    const std::unique_ptr<jack_client_t, ClientClose> census{
        jack_client_open("port-census", JackNoStartServer, nullptr)};
    std::vector<OwnPort> found;
    if (!census)
        return found;
    const std::unique_ptr<const char*, NamesFree> ports{
        jack_get_ports(census.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, 0)};
    for (auto port = ports.get(); port != nullptr && *port != nullptr; ++port) {
        if (!MidiSystem::isOwnPort(*port))
            continue;
        const std::unique_ptr<const char*, NamesFree> connections{
            jack_port_get_all_connections(census.get(), jack_port_by_name(census.get(), *port))};
        found.push_back(
            {MidiSystem::deviceName(*port, MidiSystem::Api::jack), connections != nullptr});
    }
    return found;
}

int connectedOwnPorts() {
    const auto ports = ownPorts();
    return static_cast<int>(std::count_if(ports.begin(), ports.end(),
                                          [](const OwnPort& port) { return port.connected; }));
}

} // namespace tesseler::test
