// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/KeyboardDiscovery.h"

#include "JackIdentityProbes.h"
#include "ProbePlan.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiTrace.h"
#include "midi/SysexReplies.h"

#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tesseler {

namespace {

// Ports are opened by number, and a number counts our own ports too: a port of ours opened or
// closed between the listing and the open renumbers what the open meant. An input's open lists
// the other side's output ports and adds a port to the inputs' side, an output's the reverse; so
// probes may open and close ports of one direction at the same time, never of both.
class PortChanges {
public:
    enum Direction { inputs = 0, outputs = 1 };

    void enter(Direction direction) {
        std::unique_lock lock{mutex_};
        changed_.wait(lock, [&] { return active_[1 - direction] == 0; });
        ++active_[direction];
    }
    void leave(Direction direction) {
        {
            const std::lock_guard lock{mutex_};
            --active_[direction];
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int active_[2] = {0, 0};
};

// Holds one direction's turn for a scope.
class PortChange {
public:
    PortChange(PortChanges& changes, PortChanges::Direction direction)
        : changes_(changes), direction_(direction) {
        changes_.enter(direction_);
    }
    ~PortChange() { changes_.leave(direction_); }
    PortChange(const PortChange&) = delete;
    PortChange& operator=(const PortChange&) = delete;

private:
    PortChanges& changes_;
    PortChanges::Direction direction_;
};

// The ports of one probe, opened and closed under their direction's turn.
class ProbePorts {
public:
    ProbePorts(MidiSystem& midi, MidiInputListener& listener, const MidiPortId& inputPort,
               const MidiPortId& outputPort, PortChanges& changes)
        : changes_(changes) {
        {
            const PortChange change{changes, PortChanges::inputs};
            input_.emplace(midi, &listener, inputPort);
        }
        try {
            const PortChange change{changes, PortChanges::outputs};
            output_.emplace(midi, outputPort);
            // The port of that identity is gone, or another took its place.
            if (!output_->isOpen())
                throw MidiInput::PortGone{};
        } catch (...) {
            const PortChange change{changes, PortChanges::inputs};
            input_.reset();
            throw;
        }
    }
    ~ProbePorts() {
        {
            const PortChange change{changes_, PortChanges::outputs};
            output_.reset();
        }
        const PortChange change{changes_, PortChanges::inputs};
        input_.reset();
    }
    ProbePorts(const ProbePorts&) = delete;
    ProbePorts& operator=(const ProbePorts&) = delete;

    MidiOutput& output() { return *output_; }

private:
    PortChanges& changes_;
    std::optional<MidiInput> input_;
    std::optional<MidiOutput> output_;
};

// Sends the identity request and waits for the answer; the model, or 0.
std::int32_t identify(SysexReplies& replies, MidiOutput& output) {
    replies.clear();
    const auto request = KeyboardSettings::identityRequest();
    output.sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    const auto reply =
        replies.await(KeyboardSettings::identityReplyTimeout * KeyboardDiscovery::timeoutScale);
    // An echo of the request (ALSA's "Midi Through") has the wrong length and byte 4, so it
    // never passes for a keyboard.
    return reply ? KeyboardSettings::modelFromIdentityReply(*reply) : 0;
}

// Every round's pairs probed side by side with a MidiInput and a MidiOutput of their own, one
// thread per place in a round.
std::vector<std::int32_t> probeWithPortObjects(MidiSystem& midi, const ProbePlan& plan,
                                               const std::vector<ProbePlan::Round>& rounds,
                                               const std::vector<MidiPort>& inputs,
                                               const std::vector<MidiPort>& outputs) {
    const auto& pairs = plan.pairs();
    std::size_t lanes = 0;
    for (const auto& round : rounds)
        lanes = std::max(lanes, round.size());
    // A request sent while another probe is still connecting its ports can be lost (the MIDI
    // system takes in a new connection only between two changes), so every probe of a round
    // sends once all of them are open, and the next round starts once all of them are closed.
    std::vector<std::int32_t> models(pairs.size(), 0);
    std::vector<std::exception_ptr> failures(lanes);
    PortChanges portChanges;
    std::barrier barrier{static_cast<std::ptrdiff_t>(lanes)};
    {
        std::vector<std::jthread> probes; // joined when the block ends, also on a throw
        probes.reserve(lanes);
        // A probe that never started must not hold up the others at the barrier.
        const auto dropUnstarted = [&] {
            for (auto missing = lanes - probes.size(); missing > 0; --missing)
                barrier.arrive_and_drop();
        };
        try {
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                probes.emplace_back([&, lane, &failure = failures[lane]] {
                    for (const auto& round : rounds) {
                        const bool mine = lane < round.size() && !failure;
                        const std::size_t k = mine ? round[lane] : 0;
                        SysexReplies probe; // outlives the ports, so no MIDI callback outlives it
                        std::optional<ProbePorts> ports;
                        if (mine) {
                            try {
                                ports.emplace(midi, probe, inputs[pairs[k].first].id,
                                              outputs[pairs[k].second].id, portChanges);
                            } catch (const MidiInput::MidiInOpenFailure&) {
                                // held by another program, or gone since it was listed
                            } catch (...) {
                                failure = std::current_exception();
                            }
                        }
                        barrier.arrive_and_wait(); // every probe of the round is open
                        if (ports) {
                            try {
                                models[k] = identify(probe, ports->output());
                            } catch (...) {
                                failure = std::current_exception();
                            }
                        }
                        ports.reset();
                        barrier.arrive_and_wait(); // every probe of the round is closed
                    }
                    barrier.arrive_and_drop();
                });
            }
        } catch (...) {
            dropUnstarted();
            throw;
        }
    }
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return models;
}

// Every round's pairs probed at once through one JACK client.
std::vector<std::int32_t> probeWithJackClient(JackIdentityProbes& probes, const ProbePlan& plan,
                                              const std::vector<ProbePlan::Round>& rounds) {
    std::vector<std::int32_t> models(plan.pairs().size(), 0);
    for (const auto& round : rounds) {
        std::vector<JackIdentityProbes::PortPair> pairs;
        for (const std::size_t k : round)
            pairs.push_back(plan.pairs()[k]);
        const auto answers = probes.identify(pairs, KeyboardSettings::identityReplyTimeout *
                                                        KeyboardDiscovery::timeoutScale);
        for (std::size_t m = 0; m < round.size(); ++m)
            models[round[m]] = answers[m];
    }
    return models;
}

} // namespace

void KeyboardDiscovery::traceDevices(const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& outputs) const {
    const auto& trace = midi_.trace();
    if (!trace)
        return;
    for (const auto& [names, direction] : {std::pair{&inputs, "input"}, {&outputs, "output"}}) {
        if (names->empty())
            trace->note(std::string{"no MIDI "} + direction + " found");
        for (std::size_t k = 0; k < names->size(); ++k)
            trace->note("MIDI " + std::string{direction} + " " + std::to_string(k) + ": " +
                        (*names)[k]);
    }
}

KeyboardDiscovery::KeyboardDiscovery(MidiSystem& midi, Probing probing,
                                     std::optional<std::filesystem::path> lockFolder)
    : midi_(midi), probing_(probing), lockFolder_(std::move(lockFolder)) {}

std::vector<DownloadDevice> KeyboardDiscovery::find() {
    const bool jackClient =
        probing_ == Probing::jackClient ||
        (probing_ == Probing::automatic && midi_.api() == MidiSystem::Api::jack);
    std::optional<JackIdentityProbes> probes;
    std::vector<MidiPort> inputPorts;
    std::vector<MidiPort> outputPorts;
    if (jackClient) {
        probes.emplace(midi_);
        inputPorts = probes->inputs();
        outputPorts = probes->outputs();
    } else {
        inputPorts = MidiInput::devicePorts(midi_);
        outputPorts = MidiOutput::devicePorts(midi_);
    }
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const auto& port : inputPorts)
        inputs.push_back(port.device);
    for (const auto& port : outputPorts)
        outputs.push_back(port.device);
    traceDevices(inputs, outputs);
    const auto busy = [&](const std::string& name) {
        return lockFolder_ && KeyboardLock::isHeld(*lockFolder_, name);
    };
    // A keyboard another process is downloading to is not asked: a question in the middle of
    // its frames could spoil them.
    std::vector<std::string> askedInputs = inputs;
    for (auto& name : askedInputs)
        if (busy(name))
            name.clear();
    const ProbePlan plan{askedInputs, outputs};
    const auto probeRounds = [&](const std::vector<ProbePlan::Round>& rounds) {
        return jackClient ? probeWithJackClient(*probes, plan, rounds)
                          : probeWithPortObjects(midi_, plan, rounds, inputPorts, outputPorts);
    };
    const auto rounds = plan.rounds();
    auto models = probeRounds(rounds);
    // An answer heard beside another pair of the same device may have been that pair's.
    if (const auto doubtful = plan.toConfirm(rounds, models); !doubtful.empty()) {
        const auto again = probeRounds(plan.roundsApart(doubtful));
        for (const std::size_t k : doubtful)
            if (again[k] != models[k])
                models[k] = 0;
    }
    probes.reset();

    std::vector<DownloadDevice> devices;
    const auto& pairs = plan.pairs();
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        for (std::uint32_t j = 0; j < outputs.size(); ++j) {
            const bool asked = k < pairs.size() && pairs[k] == std::pair{i, j};
            if (asked) {
                if (models[k] != 0)
                    devices.push_back(DownloadDevice{models[k], static_cast<std::int32_t>(i),
                                                     static_cast<std::int32_t>(j), inputs[i], false,
                                                     inputPorts[i].id, outputPorts[j].id});
                ++k;
            } else if (askedInputs[i].empty() && !inputs[i].empty() && inputs[i] == outputs[j]) {
                devices.push_back(DownloadDevice{0, static_cast<std::int32_t>(i),
                                                 static_cast<std::int32_t>(j), inputs[i], true,
                                                 inputPorts[i].id, outputPorts[j].id});
            }
        }
    return devices;
}

bool KeyboardDiscovery::confirm(const DownloadDevice& device) {
    if (device.name.empty() || device.inputId.empty() || device.outputId.empty())
        return false;
    // The ports it was found at, by identity, not whatever stands at its indexes now: still
    // there, still under its name.
    const auto listed = [&](const std::vector<MidiPort>& ports, const MidiPortId& id) {
        return std::any_of(ports.begin(), ports.end(), [&](const MidiPort& port) {
            return port.id == id && port.device == device.name;
        });
    };
    if (!listed(MidiInput::devicePorts(midi_), device.inputId) ||
        !listed(MidiOutput::devicePorts(midi_), device.outputId))
        return false;
    // The names matched, so a keyboard that keeps silent once is asked once more: one answer
    // lost on a busy machine must not pass for a keyboard that is gone. A wrong model is final.
    constexpr int questions = 2;
    for (int question = 0; question < questions; ++question) {
        std::int32_t model = 0;
        try {
            model = probe(midi_, device.inputId, device.outputId);
        } catch (const MidiInput::MidiInOpenFailure&) {
            return false; // gone, or another took its place, since the listing
        }
        if (model != 0)
            return model == device.model;
    }
    return false;
}

std::int32_t KeyboardDiscovery::probe(std::uint32_t inputPort, std::uint32_t outputPort) {
    MidiSystem midi;
    return probe(midi, inputPort, outputPort);
}

std::int32_t KeyboardDiscovery::probe(MidiSystem& midi, std::uint32_t inputPort,
                                      std::uint32_t outputPort) {
    const auto inputs = MidiInput::devicePorts(midi);
    const auto outputs = MidiOutput::devicePorts(midi);
    if (inputPort >= inputs.size())
        throw MidiInput::PortGone{};
    return probe(midi, inputs[inputPort].id,
                 outputPort < outputs.size() ? outputs[outputPort].id : MidiPortId{});
}

std::int32_t KeyboardDiscovery::probe(MidiSystem& midi, const MidiPortId& inputPort,
                                      const MidiPortId& outputPort) {
    PortChanges portChanges;
    SysexReplies replies;
    ProbePorts ports{midi, replies, inputPort, outputPort, portChanges};
    return identify(replies, ports.output());
}

} // namespace tesseler
