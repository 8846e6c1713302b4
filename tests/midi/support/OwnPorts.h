// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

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

// How many of them are connected: ports that a download, a report or a probe still holds.
int connectedOwnPorts();

} // namespace tesseler::test
