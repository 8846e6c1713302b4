// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiPort.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tesseler {

class JackClient;
class MidiSystem;
class MidiTrace;

// Asks many JACK MIDI devices for their identity at once, through the program's one JACK client.
//
// Port objects of their own would make every probed port a client, and the server spends tens of
// milliseconds on each client that comes or goes. This lists the devices exactly as MidiInput and
// MidiOutput number them and gives each probed pair a port of each direction on the client for
// the length of one identify call, connected by name, so no index can shift under it.
//
// Threads: everything runs on the owner's thread except the input ports' deliverer threads, which
// hand the replies in under replies' lock.
class JackIdentityProbes {
public:
    // Indexes into inputNames() and outputNames().
    using PortPair = std::pair<std::uint32_t, std::uint32_t>;

    // Lists the devices through the MidiSystem's client, or a client of its own. Without a JACK
    // server both lists are empty.
    JackIdentityProbes();
    explicit JackIdentityProbes(MidiSystem& midi);
    ~JackIdentityProbes();
    JackIdentityProbes(const JackIdentityProbes&) = delete;
    JackIdentityProbes& operator=(const JackIdentityProbes&) = delete;

    // Device names in MidiInput's and MidiOutput's order; entry k is device index k.
    const std::vector<std::string>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& outputNames() const { return outputNames_; }
    // The same ports with their identities.
    const std::vector<MidiPort>& inputs() const { return inputs_; }
    const std::vector<MidiPort>& outputs() const { return outputs_; }

    // Sends every pair the identity request at once and waits up to `timeout` from then on for
    // all answers; the model each pair answered with, 0 for none. Pairs asked together must not
    // share a port. A pair whose port was registered anew since the listing is not asked.
    //
    // A device whose JACK client runs no cycle (stuck in one, or activated without a process
    // callback) holds up our receiving client while its output is connected to it, and with it
    // every answer of the round. When the receiving client stopped, the pairs that kept silent
    // are asked again in halves until the one that holds it up is alone; that one is left out
    // (and named in the trace), and the others answer.
    std::vector<std::int32_t> identify(const std::vector<PortPair>& pairs,
                                       std::chrono::milliseconds timeout);

private:
    // What one round of requests left open.
    struct Round {
        std::vector<std::size_t> silent; // members connected and asked (or meant to be) in vain
        bool inputsHeld = false;         // our receiving client ran no more cycles meanwhile
    };

    void list();
    // Asks the pairs `members` (indexes into `pairs`) at once and fills their models.
    Round ask(const std::vector<PortPair>& pairs, const std::vector<std::size_t>& members,
              std::chrono::milliseconds timeout, std::vector<std::int32_t>& models);
    // Asks `members`, then again apart those that kept silent while the inputs were held up.
    void askApart(const std::vector<PortPair>& pairs, const std::vector<std::size_t>& members,
                  std::chrono::milliseconds timeout, std::vector<std::int32_t>& models);

    std::shared_ptr<JackClient> client_;
    std::shared_ptr<MidiTrace> trace_; // null unless the MIDI system traces
    std::vector<MidiPort> inputs_;     // ids: whole JACK port names and their UUIDs
    std::vector<MidiPort> outputs_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
};

} // namespace tesseler
