// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <jack/jack.h>
#include <memory>
#include <string>
#include <vector>

namespace tesseler::test {

// A port of this program on the tests' JACK server, as the server lists it.
struct OwnPort {
    std::string client;
    bool connected; // anything connected to it
};

// Every port of this program's clients on the server, read by a client of its own.
std::vector<OwnPort> ownPorts();

// Reads the program's ports again and again through one client, opened once. A client opened
// and closed for every look makes the server redo its graph each time, and a jackd under load
// then now and then took ten seconds to activate the program's own client and never ran it.
class PortCensus {
public:
    // Throws std::runtime_error when the server does not take the client.
    PortCensus();
    ~PortCensus();
    PortCensus(const PortCensus&) = delete;
    PortCensus& operator=(const PortCensus&) = delete;

    std::vector<OwnPort> ports() const;

private:
    struct ClientCloser {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

// How many of them are connected: ports that a download, a report or a probe still holds.
int connectedOwnPorts();

} // namespace tesseler::test
