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
        inputPorts_.push_back(std::move(port.port));
        inputNames_.push_back(std::move(port.device));
    }
    for (auto& port : client_->deviceInputs()) {
        outputPorts_.push_back(std::move(port.port));
        outputNames_.push_back(std::move(port.device));
    }
}

std::vector<std::int32_t> JackIdentityProbes::identify(const std::vector<PortPair>& pairs,
                                                       std::chrono::milliseconds timeout) {
    if (!client_ || pairs.empty())
        return std::vector<std::int32_t>(pairs.size(), 0);

    // Ports for every pair, made at once, before the client runs on the first call.
    client_->reserve(pairs.size(), pairs.size());
    Replies replies{pairs.size()};
    // The device names for the trace's lines, made before any port can hand in a reply.
    std::vector<std::shared_ptr<const std::string>> inputLabels(pairs.size());
    std::vector<std::shared_ptr<const std::string>> outputLabels(pairs.size());
    if (trace_)
        for (std::size_t k = 0; k < pairs.size(); ++k)
            if (pairs[k].first < inputNames_.size() && pairs[k].second < outputNames_.size()) {
                inputLabels[k] = std::make_shared<const std::string>(inputNames_[pairs[k].first]);
                outputLabels[k] =
                    std::make_shared<const std::string>(outputNames_[pairs[k].second]);
            }
    // Closed before the replies they hand in to.
    std::vector<std::unique_ptr<JackPort>> inputs(pairs.size());
    std::vector<std::unique_ptr<JackPort>> outputs(pairs.size());
    // A pair that cannot be connected (its device left meanwhile) is not asked.
    std::vector<bool> asked(pairs.size(), false);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto& [input, output] = pairs[k];
        if (input >= inputPorts_.size() || output >= outputPorts_.size())
            continue;
        inputs[k] = client_->openInput(
            inputPorts_[input], [&replies, k, trace = trace_.get(),
                                 &label = inputLabels[k]](std::span<const std::uint8_t> event) {
                if (trace != nullptr && !(event.size() == 1 && event.front() >= 0xF8))
                    trace->received(label, event);
                replies.add(k, event);
            });
        outputs[k] = client_->openOutput(outputPorts_[output]);
        asked[k] = inputs[k] && outputs[k];
    }
    // Every connection carries data before any request goes out.
    const auto connected = Clock::now() + timeout;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (asked[k])
            asked[k] = inputs[k]->awaitLive(connected) && outputs[k]->awaitLive(connected);

    replies.clear();
    constexpr auto request = KeyboardSettings::identityRequest();
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (asked[k]) {
            if (trace_)
                trace_->sent(outputLabels[k], request);
            asked[k] = outputs[k]->send(request);
        }
    // Every pair gets the whole time from its request on, as a port object's probe does.
    auto models = replies.await(asked, Clock::now() + timeout);
    // All ports let go at once, so that their waits for the server's graph overlap.
    for (auto* ports : {&outputs, &inputs})
        for (const auto& port : *ports)
            if (port)
                port->disconnect();
    return models;
}

} // namespace tesseler
