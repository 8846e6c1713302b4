#include "MidiFirmwareDownloader.h"

#include "JackIdentityProbes.h"
#include "KeyboardLock.h"
#include "KeyboardSettings.h"
#include "ProductResetException.h"

#include <barrier>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tesseler {

namespace {

// The reply to one identity request, kept apart from the download's reply buffer so that
// probes can run side by side.
class IdentityProbe final : public MidiInputListener {
public:
    // Forgets what arrived since the port opened.
    void begin() {
        const std::lock_guard lock{mutex_};
        reply_.clear();
        complete_ = false;
    }

    // The reply once it ends with F7, or nothing when the time-out passes first.
    std::vector<std::uint8_t> await(std::chrono::milliseconds timeout) {
        std::unique_lock lock{mutex_};
        if (!replied_.wait_for(lock, timeout, [this] { return complete_; }))
            return {};
        return reply_;
    }

    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t /*timestamp*/) override {
        if (length == 0)
            return;
        {
            const std::lock_guard lock{mutex_};
            reply_.insert(reply_.end(), data, data + length);
            if (reply_.back() != KeyboardSettings::sysexEnd)
                return;
            complete_ = true;
        }
        replied_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable replied_;
    std::vector<std::uint8_t> reply_;
    bool complete_ = false;
};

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
std::int32_t identify(IdentityProbe& probe, MidiOutput& output) {
    probe.begin();
    const auto request = KeyboardSettings::identityRequest();
    output.sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    const auto reply =
        probe.await(KeyboardSettings::identityReplyTimeout * MidiFirmwareDownloader::timeoutScale);
    // An echo of the request (ALSA's "Midi Through") has the wrong length and byte 4, so it
    // never passes for a keyboard.
    return KeyboardSettings::modelFromIdentityReply(reply);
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
                        IdentityProbe probe; // outlives the ports, so no MIDI callback outlives it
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
                                                        MidiFirmwareDownloader::timeoutScale);
        for (std::size_t m = 0; m < members.size(); ++m)
            models[members[m]] = answers[m];
    }
}

} // namespace

MidiFirmwareDownloader::MidiFirmwareDownloader(Probing probing,
                                               std::optional<std::filesystem::path> lockFolder)
    : ownMidi_(std::make_unique<MidiSystem>()), midi_(*ownMidi_), probing_(probing),
      lockFolder_(std::move(lockFolder)) {}

MidiFirmwareDownloader::MidiFirmwareDownloader(MidiSystem& midi, Probing probing,
                                               std::optional<std::filesystem::path> lockFolder)
    : midi_(midi), probing_(probing), lockFolder_(std::move(lockFolder)) {}

MidiFirmwareDownloader::~MidiFirmwareDownloader() {
    output_.reset();
    input_.reset();
}

std::filesystem::path
MidiFirmwareDownloader::keyboardLockFolder(const std::filesystem::path& fallback) {
    const auto base = KeyboardLock::folder(fallback);
    if (MidiSystem::api() != RtMidi::UNIX_JACK)
        return base / "alsa";
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = server != nullptr && *server != '\0' ? server : "default";
    // The server's name becomes one folder name, whatever it holds: "jack-<name, escaped>".
    const std::string escaped = KeyboardLock::filePath({}, name).stem().string();
    return base / ("jack-" + escaped.substr(escaped.find('-') + 1));
}

std::vector<DownloadDevice> MidiFirmwareDownloader::enumerateDevices() {
    const bool jackClient =
        probing_ == Probing::jackClient ||
        (probing_ == Probing::automatic && MidiSystem::api() == RtMidi::UNIX_JACK);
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

bool MidiFirmwareDownloader::confirm(const DownloadDevice& device) {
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
            model =
                probeDevice(midi_, static_cast<std::uint32_t>(in), static_cast<std::uint32_t>(out));
        } catch (const MidiInput::MidiInOpenFailure&) {
            return false;
        }
        if (model != 0)
            return model == device.model;
    }
    return false;
}

std::int32_t MidiFirmwareDownloader::probeDevice(std::uint32_t inputPort,
                                                 std::uint32_t outputPort) {
    MidiSystem midi;
    return probeDevice(midi, inputPort, outputPort);
}

std::int32_t MidiFirmwareDownloader::probeDevice(MidiSystem& midi, std::uint32_t inputPort,
                                                 std::uint32_t outputPort) {
    PortChanges portChanges;
    IdentityProbe probe;
    ProbePorts ports{midi, probe, inputPort, outputPort, portChanges};
    return identify(probe, ports.output());
}

bool MidiFirmwareDownloader::open(std::int32_t inputPort, std::int32_t outputPort) {
    if (inputPort < 0 || outputPort < 0)
        return false;
    close();
    resetDialogue();
    auto input = std::make_unique<MidiInput>(midi_, this, static_cast<std::uint32_t>(inputPort));
    input_ = std::move(input);
    output_ = std::make_unique<MidiOutput>(midi_, static_cast<std::uint32_t>(outputPort));
    switch (enterLoader()) {
    case LoaderState::Ready:
        return true;
    case LoaderState::ResetFirst:
        close();
        throw ProductResetException{};
    case LoaderState::NotReady:
        break;
    }
    close();
    return false;
}

MidiFirmwareDownloader::LoaderState MidiFirmwareDownloader::enterLoader() {
    beginRequest();
    const auto request = KeyboardSettings::loaderRequest();
    markSent();
    output_->sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    return loaderState(awaitReply(KeyboardSettings::loaderReplyTimeout));
}

MidiFirmwareDownloader::LoaderState
MidiFirmwareDownloader::loaderState(const std::vector<std::uint8_t>& reply) {
    if (reply.size() < 2)
        return LoaderState::NotReady;
    if (reply[1] == KeyboardSettings::loaderReady)
        return LoaderState::Ready;
    if (reply[1] == KeyboardSettings::loaderResetFirst)
        return LoaderState::ResetFirst;
    return LoaderState::NotReady;
}

void MidiFirmwareDownloader::close() {
    input_.reset();
    output_.reset();
}

void MidiFirmwareDownloader::expectReply() {
    beginRequest();
}

bool MidiFirmwareDownloader::send(const std::vector<std::uint8_t>& message) {
    markSent();
    if (output_)
        output_->sendLongMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    return true;
}

std::vector<std::uint8_t> MidiFirmwareDownloader::receiveReply() {
    return awaitReply(KeyboardSettings::frameReplyTimeout);
}

std::optional<std::string> MidiFirmwareDownloader::unexpectedReply(std::chrono::milliseconds wait) {
    std::unique_lock lock{mutex_};
    replied_.wait_for(lock, wait * timeoutScale, [this] { return unexpected_.has_value(); });
    return unexpected_;
}

void MidiFirmwareDownloader::onMidiInput(const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t /*timestamp*/) {
    bool news = false;
    {
        const std::lock_guard lock{mutex_};
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint8_t byte = data[i];
            if (byte == KeyboardSettings::sysexStart)
                incoming_.clear(); // a message cut short is dropped
            else if (incoming_.empty())
                continue; // the tail of a message whose start we never saw
            incoming_.push_back(byte);
            if (byte == KeyboardSettings::sysexEnd)
                news = takeMessage(std::exchange(incoming_, {})) || news;
        }
    }
    if (news)
        replied_.notify_all();
}

bool MidiFirmwareDownloader::takeMessage(std::vector<std::uint8_t> message) {
    if (!KeyboardSettings::isLoaderReply(message))
        return false;
    if (waitingForReply_ && sentSinceRequest_) {
        reply_ = std::move(message);
        waitingForReply_ = false;
        ++repliesTaken_;
        return true;
    }
    if (unexpected_)
        return false;
    // A reply before the request went out cannot answer it.
    unexpected_ = repliesTaken_ > 0 ? "the keyboard answered twice"
                                    : "the keyboard answered before it was asked";
    return true;
}

void MidiFirmwareDownloader::beginRequest() {
    const std::lock_guard lock{mutex_};
    waitingForReply_ = true;
    sentSinceRequest_ = false;
    reply_.clear();
}

void MidiFirmwareDownloader::markSent() {
    const std::lock_guard lock{mutex_};
    sentSinceRequest_ = true;
}

void MidiFirmwareDownloader::resetDialogue() {
    const std::lock_guard lock{mutex_};
    incoming_.clear();
    reply_.clear();
    waitingForReply_ = false;
    sentSinceRequest_ = false;
    repliesTaken_ = 0;
    unexpected_.reset();
}

std::vector<std::uint8_t> MidiFirmwareDownloader::awaitReply(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    if (!replied_.wait_for(lock, timeout * timeoutScale, [this] { return !waitingForReply_; }))
        return {};
    return reply_;
}

} // namespace tesseler
