// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackIdentityProbes.h"

#include "JackClient.h"
#include "JackPort.h"
#include "SysexStream.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrace.h"

#include <condition_variable>
#include <mutex>

namespace tesseler {

namespace {

using Clock = std::chrono::steady_clock;

// Cycles our sending client runs, while the receiving one runs none, before a device is taken to
// hold the receiving one up: some 170 ms at 256 frames a period. The server runs both in every
// cycle, so even a late receiving client is not behind by that many.
constexpr std::uint64_t heldCycles = 32;

// The replies of one identify call, one per pair, handed in by the process thread.
class Replies {
public:
    explicit Replies(std::size_t count) : replies_(count), streams_(count), complete_(count) {}

    // Process thread.
    void add(std::size_t pair, std::span<const std::uint8_t> event) {
        {
            const std::lock_guard lock{mutex_};
            if (complete_[pair] || !streams_[pair].accept(event))
                return;
            auto& reply = replies_[pair];
            reply.insert(reply.end(), event.begin(), event.end());
            if (reply.back() != KeyboardSettings::sysexEnd)
                return;
            complete_[pair] = true;
        }
        done_.notify_all();
    }

    // Forgets whatever the devices said before they were asked.
    void clear() {
        const std::lock_guard lock{mutex_};
        for (std::size_t k = 0; k < replies_.size(); ++k) {
            replies_[k].clear();
            streams_[k] = SysexStream{};
            complete_[k] = false;
        }
    }

    // Until every pair in `asked` has a whole reply or the deadline passes; then each pair's model.
    std::vector<std::int32_t> await(const std::vector<bool>& asked, Clock::time_point deadline) {
        std::unique_lock lock{mutex_};
        done_.wait_until(lock, deadline, [&] {
            for (std::size_t k = 0; k < asked.size(); ++k)
                if (asked[k] && !complete_[k])
                    return false;
            return true;
        });
        std::vector<std::int32_t> models(asked.size(), 0);
        for (std::size_t k = 0; k < asked.size(); ++k)
            // An echo of the request (a MIDI thru port) has the wrong length and byte 4, so it
            // never passes for a keyboard.
            if (asked[k] && complete_[k])
                models[k] = KeyboardSettings::modelFromIdentityReply(replies_[k]);
        return models;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::vector<std::uint8_t>> replies_;
    std::vector<SysexStream> streams_;
    std::vector<bool> complete_;
};

} // namespace

JackIdentityProbes::JackIdentityProbes() {
    MidiSystem own; // the probes keep its client
    client_ = own.jackClient();
    list();
}

JackIdentityProbes::JackIdentityProbes(MidiSystem& midi)
    : client_(midi.jackClient()), trace_(midi.trace()) {
    list();
}

JackIdentityProbes::~JackIdentityProbes() = default;

void JackIdentityProbes::list() {
    if (!client_)
        return;
    for (auto& port : client_->deviceOutputs()) {
        inputNames_.push_back(port.device);
        inputs_.push_back({std::move(port.device), {std::move(port.port), std::move(port.uuid)}});
    }
    for (auto& port : client_->deviceInputs()) {
        outputNames_.push_back(port.device);
        outputs_.push_back({std::move(port.device), {std::move(port.port), std::move(port.uuid)}});
    }
}

std::vector<std::int32_t> JackIdentityProbes::identify(const std::vector<PortPair>& pairs,
                                                       std::chrono::milliseconds timeout) {
    std::vector<std::int32_t> models(pairs.size(), 0);
    if (!client_ || pairs.empty())
        return models;
    // Ports for every pair, made at once, before the client runs on the first call.
    client_->reserve(pairs.size(), pairs.size());
    std::vector<std::size_t> all(pairs.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    askApart(pairs, all, timeout, models);
    return models;
}

void JackIdentityProbes::askApart(const std::vector<PortPair>& pairs,
                                  const std::vector<std::size_t>& members,
                                  std::chrono::milliseconds timeout,
                                  std::vector<std::int32_t>& models) {
    const Round round = ask(pairs, members, timeout, models);
    if (!round.inputsHeld || round.silent.empty())
        return;
    // Only a pair that kept silent can be the one: a device that answered ran its cycle.
    if (round.silent.size() == 1) {
        if (trace_)
            trace_->note(inputs_[pairs[round.silent.front()].first].device +
                         ": its JACK client runs no cycle and holds up every port it feeds; "
                         "left out");
        return;
    }
    const auto middle = round.silent.begin() + static_cast<std::ptrdiff_t>(round.silent.size() / 2);
    askApart(pairs, {round.silent.begin(), middle}, timeout, models);
    askApart(pairs, {middle, round.silent.end()}, timeout, models);
}

JackIdentityProbes::Round JackIdentityProbes::ask(const std::vector<PortPair>& pairs,
                                                  const std::vector<std::size_t>& members,
                                                  std::chrono::milliseconds timeout,
                                                  std::vector<std::int32_t>& models) {
    Round round;
    const std::size_t count = members.size();
    Replies replies{count};
    // The device names for the trace's lines, made before any port can hand in a reply.
    std::vector<std::shared_ptr<const std::string>> inputLabels(count);
    std::vector<std::shared_ptr<const std::string>> outputLabels(count);
    const auto listed = [&](std::size_t m) {
        const auto& [input, output] = pairs[members[m]];
        return input < inputs_.size() && output < outputs_.size();
    };
    if (trace_)
        for (std::size_t m = 0; m < count; ++m)
            if (listed(m)) {
                inputLabels[m] =
                    std::make_shared<const std::string>(inputs_[pairs[members[m]].first].device);
                outputLabels[m] =
                    std::make_shared<const std::string>(outputs_[pairs[members[m]].second].device);
            }
    // Closed before the replies they hand in to.
    std::vector<std::unique_ptr<JackPort>> inputs(count);
    std::vector<std::unique_ptr<JackPort>> outputs(count);
    // A pair that cannot be connected (its device left meanwhile) is not asked.
    std::vector<bool> asked(count, false);
    for (std::size_t m = 0; m < count; ++m) {
        if (!listed(m))
            continue;
        const auto& [input, output] = pairs[members[m]];
        inputs[m] = client_->openInput(
            inputs_[input].id.address, [&replies, m, trace = trace_.get(), &label = inputLabels[m]](
                                           std::span<const std::uint8_t> event) {
                if (trace != nullptr && !(event.size() == 1 && event.front() >= 0xF8))
                    trace->received(label, event);
                replies.add(m, event);
            });
        outputs[m] = client_->openOutput(outputs_[output].id.address);
        asked[m] = inputs[m] && outputs[m];
    }
    // Every connection carries data before any request goes out.
    const auto connected = Clock::now() + timeout;
    std::vector<bool> connectedInVain(count, false);
    for (std::size_t m = 0; m < count; ++m) {
        if (!asked[m])
            continue;
        if (!inputs[m]->awaitLive(connected) || !outputs[m]->awaitLive(connected)) {
            asked[m] = false;
            connectedInVain[m] = true;
            // Seen once a loaded jackd took ten seconds to activate our client and never ran it.
            if (trace_)
                trace_->note(inputs_[pairs[members[m]].first].device +
                             ": our ports to it carried nothing in time (the server ran our "
                             "client " +
                             std::to_string(client_->cycles()) + " cycles); not asked");
        }
    }
    // Each port must be connected to the very port that was listed: one registered anew under
    // its name since (another device's, or the device's again after a restart) is not asked.
    for (std::size_t m = 0; m < count; ++m) {
        if (!asked[m])
            continue;
        const auto& input = inputs_[pairs[members[m]].first].id;
        const auto& output = outputs_[pairs[members[m]].second].id;
        asked[m] = inputs[m]->isConnectedTo(input.address) &&
                   outputs[m]->isConnectedTo(output.address) &&
                   client_->portUuid(input.address) == input.holder &&
                   client_->portUuid(output.address) == output.holder;
    }

    {
        replies.clear();
        constexpr auto request = KeyboardSettings::identityRequest();
        for (std::size_t m = 0; m < count; ++m)
            if (asked[m]) {
                if (trace_)
                    trace_->sent(outputLabels[m], request);
                asked[m] = outputs[m]->send(request);
            }
        // Every pair gets the whole time from its request on, as a port object's probe does.
        const auto answers = replies.await(asked, Clock::now() + timeout);
        for (std::size_t m = 0; m < count; ++m) {
            if (asked[m])
                models[members[m]] = answers[m];
            if ((asked[m] && answers[m] == 0) || connectedInVain[m])
                round.silent.push_back(members[m]);
        }
    }
    // Asked while the ports are still connected: the one that holds the inputs up lets go of
    // them only once it is disconnected. A wait only when a pair kept silent.
    if (!round.silent.empty())
        round.inputsHeld = !client_->inputsRun(heldCycles, Clock::now() + 2 * timeout);
    // All ports let go at once, so that their waits for the server's graph overlap.
    for (auto* ports : {&outputs, &inputs})
        for (const auto& port : *ports)
            if (port)
                port->disconnect();
    return round;
}

} // namespace tesseler
