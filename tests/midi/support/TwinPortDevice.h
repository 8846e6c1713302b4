// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <jack/jack.h>
#include <memory>
#include <string>

namespace tesseler::test {

// One device with two MIDI ports in each direction, as a JACK client in the test's own process:
// every pairing of its inputs with its outputs is a pair of one name. An identity request on its
// input k is answered, as an Olvane, on its output k only, so just two of the four pairs answer.
class TwinPortDevice {
public:
    static constexpr std::size_t portsEachWay = 2;

    // Registers and activates the client under a name of its own; throws std::runtime_error.
    TwinPortDevice();
    ~TwinPortDevice();
    TwinPortDevice(const TwinPortDevice&) = delete;
    TwinPortDevice& operator=(const TwinPortDevice&) = delete;

    const std::string& name() const { return name_; }
    // Identity requests that arrived on input k.
    std::uint32_t requests(std::size_t input) const { return requests_.at(input).load(); }

private:
    struct ClientCloser {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };

    static int process(jack_nframes_t frames, void* self);

    std::string name_;
    std::array<jack_port_t*, portsEachWay> inputs_{};
    std::array<jack_port_t*, portsEachWay> outputs_{};
    std::array<std::atomic<std::uint32_t>, portsEachWay> requests_{};
    // Closed first: the process callback uses everything above.
    std::unique_ptr<jack_client_t, ClientCloser> client_;
};

} // namespace tesseler::test
