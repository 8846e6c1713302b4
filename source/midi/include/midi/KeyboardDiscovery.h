// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "midi/MidiSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tesseler {

// Finds the keyboards among the MIDI devices by their answer to the identity request, and checks
// before a download that a listed keyboard is still the one at its ports.
//
// Threads: called on one caller thread at a time. Probing with port objects runs on threads of its
// own, each with its own ports and replies, all joined before find returns; on one JACK client it
// runs on the caller thread and the input ports' deliverer threads.
class KeyboardDiscovery {
public:
    // The sanitizers make every MIDI client, the keyboard's included, several times slower
    // (ThreadSanitizer more than AddressSanitizer), and a JACK server in synchronous mode waits
    // for the slowest: the reply deadlines stretch by this factor in such a build. 1 in every
    // other build.
#if defined(__SANITIZE_THREAD__)
    static constexpr int timeoutScale = 4;
#elif defined(__SANITIZE_ADDRESS__)
    static constexpr int timeoutScale = 2;
#else
    static constexpr int timeoutScale = 1;
#endif

    // How the ports to probe are reached.
    enum class Probing {
        automatic,   // jackClient on JACK, portObjects on every other MIDI system
        portObjects, // a MidiInput and a MidiOutput for every probe
        jackClient,  // one JACK client with ports of its own for all probes
    };

    // `lockFolder` holds the keyboards' download locks; a keyboard whose lock is held is not
    // asked and is listed as busy. Without one, no lock is seen. `midi` must outlive this object.
    KeyboardDiscovery(MidiSystem& midi, Probing probing,
                      std::optional<std::filesystem::path> lockFolder);

    // Probes every pair of an input and an output of the same device name: pairs that share no
    // port side by side, those that share one one after the other (see ProbePlan). The list is in
    // input, then output order. A pair whose input cannot be opened (or, on one JACK client,
    // connected) is left out.
    std::vector<DownloadDevice> find();
    // The ports of the device's identities are still listed, under its name, and answer, opened
    // by those identities, with its model. Its indexes play no part: they shift as other devices
    // come and go.
    bool confirm(const DownloadDevice& device);

    // The model a pair of ports answers the identity request with; 0 when it does not answer
    // as a keyboard. Opens and closes its own ports; throws MidiInput::MidiInOpenFailure when the
    // input cannot be opened, MidiInput::PortGone when a port of that identity (or index) is no
    // longer there. Without a MidiSystem it makes one of its own for the question.
    static std::int32_t probe(std::uint32_t inputPort, std::uint32_t outputPort);
    static std::int32_t probe(MidiSystem& midi, std::uint32_t inputPort, std::uint32_t outputPort);
    static std::int32_t probe(MidiSystem& midi, const MidiPortId& inputPort,
                              const MidiPortId& outputPort);

private:
    // The devices' ports found, for the trace.
    void traceDevices(const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs) const;

    MidiSystem& midi_;
    Probing probing_;
    std::optional<std::filesystem::path> lockFolder_;
};

} // namespace tesseler
