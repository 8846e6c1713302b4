// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackAnnouncements.h"

#include "JackClient.h"
#include "midi/MidiSystem.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace tesseler {

JackAnnouncements::JackAnnouncements(MidiSystem& midi) : midi_(midi) {}

JackAnnouncements::~JackAnnouncements() = default;

bool JackAnnouncements::listen() {
    client_ = midi_.openedJackClient();
    if (!client_ || client_->serverGone())
        return false;
    seen_ = client_->portChanges();
    return client_->listen();
}

bool JackAnnouncements::await(std::stop_token stop, Clock::time_point deadline) {
    // The program's discovery opens a new client once a server that went away is back.
    if (midi_.openedJackClient() != client_)
        listen();
    const bool hearing = client_ && !client_->serverGone();
    if (std::exchange(heard_, hearing) != hearing)
        return true; // the server went away, or one is back
    if (!hearing) {
        // Nobody to hear; asking for a server here would fill the terminal with libjack's
        // complaints while there is none.
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock{mutex};
        never.wait_until(lock, stop, deadline, [] { return false; });
        return false;
    }
    client_->awaitPortChange(seen_, stop, deadline);
    const auto changes = client_->portChanges();
    return std::exchange(seen_, changes) != changes;
}

std::vector<std::string> JackAnnouncements::ports() {
    std::vector<std::string> ports;
    // The first listing (the owner's) opens the client, as the discovery right after it would.
    const auto client = listed_ ? midi_.openedJackClient() : midi_.jackClient();
    listed_ = true;
    if (!client || client->serverGone())
        return ports;
    for (const auto& [direction, listed] :
         {std::pair{"out ", client->deviceOutputs()}, std::pair{"in ", client->deviceInputs()}})
        for (const auto& port : listed)
            ports.push_back(direction + port.port + '\t' + port.device);
    return ports;
}

} // namespace tesseler
