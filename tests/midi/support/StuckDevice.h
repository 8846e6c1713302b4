// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <jack/jack.h>
#include <memory>
#include <string>

namespace tesseler::test {

// A MIDI device whose JACK client, in the test's own process, never ends a process cycle: every
// client its output feeds waits for it, as behind a device program that hangs.
class StuckDevice {
public:
    enum class Kind {
        noProcessCallback, // activated without one
        stuckInCycle,      // its process callback never returns until the device is destroyed
    };

    // Registers a MIDI input and output ("midi_in", "midi_out") and activates the client;
    // throws std::runtime_error.
    StuckDevice(std::string name, Kind kind);
    ~StuckDevice();
    StuckDevice(const StuckDevice&) = delete;
    StuckDevice& operator=(const StuckDevice&) = delete;

    const std::string& name() const { return name_; }

private:
    struct ClientCloser {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };

    static int process(jack_nframes_t frames, void* self);

    std::string name_;
    std::atomic<bool> released_{false};
    // Closed first: the process callback reads released_.
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

} // namespace tesseler::test
