#include "midi/KeyboardDiscovery.h"

#include "JackIdentityProbes.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/SysexReplies.h"

#include <barrier>
#include <exception>
#include <map>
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
    ProbePorts(MidiSystem& midi, MidiInputListener& listener, std::uint32_t inputPort,
               std::uint32_t outputPort, PortChanges& changes)
        : changes_(changes) {
        {
            const PortChange change{changes, PortChanges::inputs};
            input_.emplace(midi, &listener, inputPort);
        }
        try {
            const PortChange change{changes, PortChanges::outputs};
            output_.emplace(midi, outputPort);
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

// The pairs of an input and an output of the same name, in the order of the list, grouped by
// name. Pairs of one name share a port, so that a reply to one could be taken for the other's:
// they are never probed at the same time.
struct ProbePlan {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::vector<std::vector<std::size_t>> groups; // indexes into pairs
};

ProbePlan planProbes(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs) {
    ProbePlan plan;
    std::map<std::string, std::vector<std::size_t>> byName;
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        for (std::uint32_t j = 0; j < outputs.size(); ++j)
            if (inputs[i] == outputs[j]) {
                byName[inputs[i]].push_back(plan.pairs.size());
                plan.pairs.emplace_back(i, j);
            }
    for (auto& [name, members] : byName)
        plan.groups.push_back(std::move(members));
    return plan;
}

// Every pair probed with a MidiInput and a MidiOutput of its own, one thread per name.
std::vector<std::int32_t> probeWithPortObjects(MidiSystem& midi, const ProbePlan& plan) {
    const auto& pairs = plan.pairs;
    // Probes go in rounds, one pair of every name a round. A request sent while another probe
    // is still connecting its ports can be lost (the MIDI system takes in a new connection only
    // between two changes), so every probe of a round sends once all of them are open, and the
    // next round starts once all of them are closed again.
    std::vector<std::int32_t> models(pairs.size(), 0);
    std::vector<std::exception_ptr> failures(plan.groups.size());
    PortChanges portChanges;
    std::barrier rounds{static_cast<std::ptrdiff_t>(plan.groups.size())};
    {
        std::vector<std::jthread> probes; // joined when the block ends, also on a throw
        probes.reserve(plan.groups.size());
        // A probe that never started must not hold up the others at the barrier.
        const auto dropUnstarted = [&] {
            for (auto missing = plan.groups.size() - probes.size(); missing > 0; --missing)
                rounds.arrive_and_drop();
        };
        std::size_t group = 0;
        try {
            for (const auto& members : plan.groups) {
                probes.emplace_back([&, &members = members, &failure = failures[group++]] {
                    for (std::size_t round = 0; round < members.size() && !failure; ++round) {
                        const auto k = members[round];
                        SysexReplies probe; // outlives the ports, so no MIDI callback outlives it
                        std::optional<ProbePorts> ports;
                        try {
                            ports.emplace(midi, probe, pairs[k].first, pairs[k].second,
                                          portChanges);
                        } catch (const MidiInput::MidiInOpenFailure&) {
                            // held by another program, or gone since it was listed
                        } catch (...) {
                            failure = std::current_exception();
                        }
                        rounds.arrive_and_wait(); // every probe of the round is open
                        if (ports) {
                            try {
                                models[k] = identify(probe, ports->output());
                            } catch (...) {
                                failure = std::current_exception();
                            }
                        }
                        ports.reset();
                        rounds.arrive_and_wait(); // every probe of the round is closed
                    }
                    rounds.arrive_and_drop();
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

// Every pair probed through one JACK client, one pair of every name a round.
std::vector<std::int32_t> probeWithJackClient(JackIdentityProbes& probes, const ProbePlan& plan) {
    std::vector<std::int32_t> models(plan.pairs.size(), 0);
    for (std::size_t round = 0;; ++round) {
        std::vector<std::size_t> members;
        std::vector<JackIdentityProbes::PortPair> pairs;
        for (const auto& group : plan.groups)
            if (round < group.size()) {
                members.push_back(group[round]);
                pairs.push_back(plan.pairs[group[round]]);
            }
        if (pairs.empty())
            return models;
        const auto answers = probes.identify(pairs, KeyboardSettings::identityReplyTimeout *
                                                        KeyboardDiscovery::timeoutScale);
        for (std::size_t m = 0; m < members.size(); ++m)
            models[members[m]] = answers[m];
    }
}

} // namespace

KeyboardDiscovery::KeyboardDiscovery(MidiSystem& midi, Probing probing,
                                     std::optional<std::filesystem::path> lockFolder)
    : midi_(midi), probing_(probing), lockFolder_(std::move(lockFolder)) {}

std::vector<DownloadDevice> KeyboardDiscovery::find() {
    const bool jackClient =
        probing_ == Probing::jackClient ||
        (probing_ == Probing::automatic && MidiSystem::api() == MidiSystem::Api::jack);
    std::optional<JackIdentityProbes> probes;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    if (jackClient) {
        probes.emplace(midi_);
        inputs = probes->inputNames();
        outputs = probes->outputNames();
    } else {
        inputs = MidiInput::deviceNames(midi_);
        outputs = MidiOutput::deviceNames(midi_);
    }
    const auto busy = [&](const std::string& name) {
        return lockFolder_ && KeyboardLock::isHeld(*lockFolder_, name);
    };
    // A keyboard another process is downloading to is not asked: a question in the middle of
    // its frames could spoil them.
    std::vector<std::string> askedInputs = inputs;
    for (auto& name : askedInputs)
        if (busy(name))
            name.clear();
    const ProbePlan plan = planProbes(askedInputs, outputs);
    const auto models =
        jackClient ? probeWithJackClient(*probes, plan) : probeWithPortObjects(midi_, plan);
    probes.reset();

    std::vector<DownloadDevice> devices;
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        for (std::uint32_t j = 0; j < outputs.size(); ++j) {
            const bool asked = k < plan.pairs.size() && plan.pairs[k] == std::pair{i, j};
            if (asked) {
                if (models[k] != 0)
                    devices.push_back(DownloadDevice{models[k], static_cast<std::int32_t>(i),
                                                     static_cast<std::int32_t>(j), inputs[i],
                                                     false});
                ++k;
            } else if (askedInputs[i].empty() && !inputs[i].empty() && inputs[i] == outputs[j]) {
                devices.push_back(DownloadDevice{0, static_cast<std::int32_t>(i),
                                                 static_cast<std::int32_t>(j), inputs[i], true});
            }
        }
    return devices;
}

bool KeyboardDiscovery::confirm(const DownloadDevice& device) {
    if (device.inputPort < 0 || device.outputPort < 0 || device.name.empty())
        return false;
    const auto inputs = MidiInput::deviceNames(midi_);
    const auto outputs = MidiOutput::deviceNames(midi_);
    const auto in = static_cast<std::size_t>(device.inputPort);
    const auto out = static_cast<std::size_t>(device.outputPort);
    if (in >= inputs.size() || out >= outputs.size() || inputs[in] != device.name ||
        outputs[out] != device.name)
        return false;
    // The names matched, so a keyboard that keeps silent once is asked once more: one answer
    // lost on a busy machine must not pass for a keyboard that is gone. A wrong model is final.
    constexpr int questions = 2;
    for (int question = 0; question < questions; ++question) {
        std::int32_t model = 0;
        try {
            model = probe(midi_, static_cast<std::uint32_t>(in), static_cast<std::uint32_t>(out));
        } catch (const MidiInput::MidiInOpenFailure&) {
            return false;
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
    PortChanges portChanges;
    SysexReplies replies;
    ProbePorts ports{midi, replies, inputPort, outputPort, portChanges};
    return identify(replies, ports.output());
}

} // namespace tesseler
