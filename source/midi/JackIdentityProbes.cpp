#include "JackIdentityProbes.h"

#include "KeyboardSettings.h"
#include "MidiSystem.h"
#include "SysexStream.h"

#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <stdexcept>
#include <thread>

namespace tesseler {

namespace {

using Clock = std::chrono::steady_clock;
using EventSize = std::uint32_t;

constexpr auto identityRequest = KeyboardSettings::identityRequest();
// An identity answer is a few bytes; a device that says much more is no keyboard anyway.
constexpr std::size_t replyQueueSize = 16 * 1024;
// A connection carries data from the first cycle after the server switched its graph: the cycle
// running when jack_connect returned may still use the old one.
constexpr std::uint64_t settleCycles = 2;
constexpr std::chrono::milliseconds pollInterval{1};

struct RingBufferFree {
    void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};

struct PortListFree {
    void operator()(const char** ports) const { jack_free(static_cast<void*>(ports)); }
};

} // namespace

// One probed pair: its two ports (owned by the client), the request the process callback is
// to send, and the events it received.
struct JackIdentityProbes::Slot {
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::atomic<bool> sendRequest{false};
    std::unique_ptr<jack_ringbuffer_t, RingBufferFree> received{
        jack_ringbuffer_create(replyQueueSize)};

    // The next received event, or false when none is whole yet.
    bool take(std::vector<std::uint8_t>& event) {
        EventSize size = 0;
        // The process callback writes the size before the bytes.
        if (jack_ringbuffer_peek(received.get(), reinterpret_cast<char*>(&size), sizeof size) !=
                sizeof size ||
            jack_ringbuffer_read_space(received.get()) < sizeof size + size)
            return false;
        jack_ringbuffer_read_advance(received.get(), sizeof size);
        event.resize(size);
        jack_ringbuffer_read(received.get(), reinterpret_cast<char*>(event.data()), size);
        return true;
    }
};

void JackIdentityProbes::ClientCloser::operator()(jack_client_t* client) const {
    jack_client_close(client); // no process callback runs after this
}

JackIdentityProbes::JackIdentityProbes() {
    const std::string name{MidiSystem::clientName};
    // A server now and then refuses a client while it still tidies up after one that just left.
    for (int attempt = 0; attempt <= MidiSystem::connectRetries && !client_; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(MidiSystem::connectRetryDelay);
        client_.reset(jack_client_open(name.c_str(), JackNoStartServer, nullptr));
    }
    if (!client_)
        return;
    // The same lists, in the same order, as RtMidi's: an input reads from a device's output port.
    const auto list = [this](unsigned long flags, std::vector<std::string>& ports,
                             std::vector<std::string>& names) {
        const std::unique_ptr<const char*, PortListFree> found{
            jack_get_ports(client_.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, flags)};
        for (auto port = found.get(); port != nullptr && *port != nullptr; ++port) {
            if (!MidiSystem::isDevicePort(*port))
                continue;
            ports.emplace_back(*port);
            names.push_back(MidiSystem::deviceName(*port, RtMidi::UNIX_JACK));
        }
    };
    list(JackPortIsOutput, inputPorts_, inputNames_);
    list(JackPortIsInput, outputPorts_, outputNames_);
}

JackIdentityProbes::~JackIdentityProbes() = default;

void JackIdentityProbes::activate(std::size_t slotCount) {
    for (std::size_t k = 0; k < slotCount; ++k) {
        auto slot = std::make_unique<Slot>();
        const auto number = std::to_string(k + 1);
        slot->input = jack_port_register(client_.get(), ("identity-in-" + number).c_str(),
                                         JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        slot->output = jack_port_register(client_.get(), ("identity-out-" + number).c_str(),
                                          JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!slot->received || slot->input == nullptr || slot->output == nullptr)
            return;
        slots_.push_back(std::move(slot));
    }
    if (jack_set_process_callback(client_.get(), &JackIdentityProbes::process, this) != 0 ||
        jack_activate(client_.get()) != 0)
        return;
    active_ = true;
}

std::vector<std::int32_t> JackIdentityProbes::identify(const std::vector<PortPair>& pairs,
                                                       std::chrono::milliseconds timeout) {
    std::vector<std::int32_t> models(pairs.size(), 0);
    if (!client_ || pairs.empty())
        return models;
    if (!activationTried_) {
        activationTried_ = true;
        activate(pairs.size());
    }
    if (!active_)
        return models;
    if (pairs.size() > slots_.size())
        throw std::logic_error("more pairs than the first identify asked");

    // Pairs still to answer. One that cannot be connected (its device left meanwhile) is not asked.
    std::vector<bool> pending(pairs.size(), false);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto& [input, output] = pairs[k];
        if (input >= inputPorts_.size() || output >= outputPorts_.size())
            continue;
        const auto& slot = *slots_[k];
        pending[k] = jack_connect(client_.get(), inputPorts_[input].c_str(),
                                  jack_port_name(slot.input)) == 0 &&
                     jack_connect(client_.get(), jack_port_name(slot.output),
                                  outputPorts_[output].c_str()) == 0;
    }
    awaitCycles(settleCycles, Clock::now() + timeout);

    std::vector<std::uint8_t> event;
    std::vector<std::vector<std::uint8_t>> replies(pairs.size());
    std::vector<SysexStream> streams(pairs.size());
    std::size_t waiting = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (!pending[k])
            continue;
        while (slots_[k]->take(event)) {
            // whatever the device said before it was asked
        }
        slots_[k]->sendRequest.store(true);
        ++waiting;
    }
    // Every pair gets the whole time from its request on, as a port object's probe does.
    const auto deadline = Clock::now() + timeout;
    while (waiting > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(pollInterval);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (!pending[k])
                continue;
            auto& reply = replies[k];
            while (slots_[k]->take(event)) {
                if (!streams[k].accept(event))
                    continue;
                reply.insert(reply.end(), event.begin(), event.end());
                if (reply.back() != KeyboardSettings::sysexEnd)
                    continue;
                // An echo of the request (a MIDI thru port) has the wrong length and byte 4, so
                // it never passes for a keyboard.
                models[k] = KeyboardSettings::modelFromIdentityReply(reply);
                pending[k] = false;
                --waiting;
                break;
            }
        }
    }

    // Free the slots for the next call; the client's close drops what is left.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto& [input, output] = pairs[k];
        if (input < inputPorts_.size())
            jack_disconnect(client_.get(), inputPorts_[input].c_str(),
                            jack_port_name(slots_[k]->input));
        if (output < outputPorts_.size())
            jack_disconnect(client_.get(), jack_port_name(slots_[k]->output),
                            outputPorts_[output].c_str());
        slots_[k]->sendRequest.store(false);
    }
    return models;
}

void JackIdentityProbes::awaitCycles(std::uint64_t count, Clock::time_point deadline) const {
    const auto target = cycles_.load() + count;
    while (cycles_.load() < target && Clock::now() < deadline)
        std::this_thread::sleep_for(pollInterval);
}

int JackIdentityProbes::process(jack_nframes_t frames, void* self) {
    auto& probes = *static_cast<JackIdentityProbes*>(self);
    for (const auto& slot : probes.slots_) {
        void* in = jack_port_get_buffer(slot->input, frames);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0)
                continue;
            const auto size = static_cast<EventSize>(event.size);
            auto* queue = slot->received.get();
            if (jack_ringbuffer_write_space(queue) < sizeof size + size)
                continue; // a flood: no identity answer is this long
            jack_ringbuffer_write(queue, reinterpret_cast<const char*>(&size), sizeof size);
            jack_ringbuffer_write(queue, reinterpret_cast<const char*>(event.buffer), size);
        }

        void* out = jack_port_get_buffer(slot->output, frames);
        jack_midi_clear_buffer(out);
        if (slot->sendRequest.exchange(false))
            jack_midi_event_write(out, 0, identityRequest.data(), identityRequest.size());
    }
    probes.cycles_.fetch_add(1);
    return 0;
}

} // namespace tesseler
