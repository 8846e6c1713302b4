// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace tesseler {

// What one MIDI system says about its devices coming and going, for MidiDeviceWatch.
//
// Threads: one thread at a time; the watch takes the first ports() on its owner's thread and
// everything after on its own.
class DeviceAnnouncements {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DeviceAnnouncements() = default;

    // Starts listening; false when the system cannot be heard now (no server, no sequencer).
    virtual bool listen() = 0;
    // Until the system announces something, `stop` is requested or the deadline passes; whether
    // the devices may have changed (an announcement, the system lost or found again).
    virtual bool await(std::stop_token stop, Clock::time_point deadline) = 0;
    // The devices' ports as they are now, the program's own left out; only ever compared.
    virtual std::vector<std::string> ports() = 0;
};

} // namespace tesseler
