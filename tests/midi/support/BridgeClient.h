// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <cstdint>
#include <jack/jack.h>
#include <memory>
#include <string>
#include <vector>

namespace tesseler::test {

// Several devices in one JACK client of the test's own process, the way bridges show the devices
// of another MIDI system: one capture port (what the device sends) and one playback port (what
// it is sent) for each. A device with a model answers an identity request on its playback port,
// as that model, on its capture port; one without keeps silent.
class BridgeClient {
public:
    // How the ports are named.
    enum class Naming {
        a2j,    // "<name> [<number>] (capture): <name> MIDI 1", likewise "(playback)"
        system, // "midi_capture_<n>", "midi_playback_<n>" counted apart, as jackd's own; the
                // alias "alsa_pcm:<name>/midi_capture_1" says which device it is
        systemWithoutAliases, // the same with nothing to tell the devices apart: every
                              // pairing of the client's ports is one name
    };

    struct Device {
        std::string name;
        std::int32_t model = 0; // 0: silent
    };

    // Registers the ports and activates the client; throws std::runtime_error. With system
    // naming a capture-only port comes first, so that the two directions count differently.
    BridgeClient(std::vector<Device> devices, Naming naming);
    ~BridgeClient();
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    const std::string& clientName() const { return name_; }
    std::size_t size() const { return devices_.size(); }
    // The name the program is to give device k (the client's, without aliases).
    std::string deviceName(std::size_t k) const;
    // Whether another client sees the aliases of system naming. PipeWire's libjack shows other
    // clients only what a port had when it was registered, and an alias comes after.
    bool aliasesSeenByOthers() const;
    // Identity requests device k was sent.
    std::uint32_t requests(std::size_t k) const { return requests_.at(k).load(); }

private:
    struct ClientCloser {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };

    static int process(jack_nframes_t frames, void* self);

    std::string name_;
    Naming naming_;
    std::vector<Device> devices_;
    std::vector<jack_port_t*> capture_;
    std::vector<jack_port_t*> playback_;
    jack_port_t* sendOnly_ = nullptr;
    std::vector<std::atomic<std::uint32_t>> requests_;
    // Closed first: the process callback uses everything above.
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

} // namespace tesseler::test
