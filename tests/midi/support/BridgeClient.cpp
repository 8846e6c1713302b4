// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "BridgeClient.h"

#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <jack/midiport.h>
#include <stdexcept>
#include <unistd.h>

namespace tesseler::test {

namespace {

// A compile-time constant, so the process callback compares against it without building anything
// during a cycle.
constexpr auto request = KeyboardSettings::identityRequest();

// The ALSA client number a bridge would show for device k.
int alsaClient(std::size_t k) {
    // Device 0 gets 20 and device 1 gets 21. The constructor and deviceName() both take the number
    // from here, which keeps the registered names and the expected ones in step.
    return 20 + static_cast<int>(k);
}

} // namespace

// requests_ is sized from devices_, not from the moved-from parameter, and keeps that size, since
// atomics cannot be moved. The process id keeps test processes on one server apart; two bridges of
// the same naming style in one process would ask for the same name.
BridgeClient::BridgeClient(std::vector<Device> devices, Naming naming)
    : name_((naming == Naming::a2j ? "a2j-" : "bridge-") + std::to_string(getpid())),
      naming_(naming), devices_(std::move(devices)), requests_(devices_.size()) {
    // JackUseExactName makes the open fail where the server would otherwise rename the client:
    // name_ also serves in deviceName() and in messages, so it has to be the real name.
    client_.reset(jack_client_open(
        name_.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr));
    if (!client_)
        throw std::runtime_error("cannot open the JACK client " + name_);
    const auto add = [&](const std::string& port, unsigned long flags) {
        jack_port_t* registered =
            jack_port_register(client_.get(), port.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
        if (registered == nullptr)
            throw std::runtime_error("cannot register " + name_ + ":" + port);
        return registered;
    };
    const bool a2j = naming_ == Naming::a2j;
    if (!a2j)
        sendOnly_ = add("midi_capture_1", JackPortIsOutput); // a device that only sends
    // With sendOnly_ holding midi_capture_1, device 0 gets midi_capture_2 and midi_playback_1. A
    // device's two numbers therefore differ by one, and pairing ports by equal number joins the
    // wrong ones.
    for (std::size_t k = 0; k < devices_.size(); ++k) {
        const auto& name = devices_[k].name;
        const auto prefix = name + " [" + std::to_string(alsaClient(k)) + "] ";
        capture_.push_back(add(a2j ? prefix + "(capture): " + name + " MIDI 1"
                                   : "midi_capture_" + std::to_string(k + 2),
                               JackPortIsOutput));
        playback_.push_back(add(a2j ? prefix + "(playback): " + name + " MIDI 1"
                                    : "midi_playback_" + std::to_string(k + 1),
                                JackPortIsInput));
        // Each alias ends in 1 whatever the device's position, because the device name in it tells
        // the devices apart.
        if (naming_ == Naming::system) {
            jack_port_set_alias(capture_.back(), ("alsa_pcm:" + name + "/midi_capture_1").c_str());
            jack_port_set_alias(playback_.back(),
                                ("alsa_pcm:" + name + "/midi_playback_1").c_str());
        }
    }
    // The callback has to be set before activation. The port vectors are complete by now and do
    // not change afterwards, so the process thread reads them without a lock.
    if (jack_set_process_callback(client_.get(), &BridgeClient::process, this) != 0 ||
        jack_activate(client_.get()) != 0)
        throw std::runtime_error("cannot activate " + name_);
}

BridgeClient::~BridgeClient() = default;

// For device 1 called Keys, a2j gives "Keys [21]: Keys MIDI 1", the port name without its
// direction, and system gives "Keys/midi_1". Without aliases every device has the client's name.
// An index out of range throws std::out_of_range.
std::string BridgeClient::deviceName(std::size_t k) const {
    const auto& name = devices_.at(k).name;
    switch (naming_) {
    case Naming::a2j:
        return name + " [" + std::to_string(alsaClient(k)) + "]: " + name + " MIDI 1";
    case Naming::system:
        return name + "/midi_1";
    case Naming::systemWithoutAliases:
        break;
    }
    return name_;
}

// Asks through a second client, since what the bridge sees of its own ports does not show what
// others see. Only the first device's capture port is looked at, as a sample for the rest.
bool BridgeClient::aliasesSeenByOthers() const {
    if (naming_ != Naming::system || capture_.empty())
        return false;
    const std::unique_ptr<jack_client_t, ClientCloser> other{jack_client_open(
        (name_ + "-reader").c_str(),
        static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr)};
    if (!other)
        throw std::runtime_error("cannot open the JACK client " + name_ + "-reader");
    const jack_port_t* port = jack_port_by_name(other.get(), jack_port_name(capture_.front()));
    if (port == nullptr)
        return false;
    // The size JACK gives includes the terminating null, and each alias buffer must have that
    // length.
    const auto size = static_cast<std::size_t>(jack_port_name_size());
    std::string first(size, '\0');
    std::string second(size, '\0');
    char* const aliases[2] = {first.data(), second.data()};
    jack_port_get_aliases(port, aliases);
    const std::string wanted = "alsa_pcm:" + devices_.front().name + "/midi_capture_1";
    // The strings keep their full buffer length, so c_str() cuts them at the first null before
    // comparing. A slot that was not filled compares as empty.
    return first.c_str() == wanted || second.c_str() == wanted;
}

// Runs in JACK's process thread. It shares only the atomic counters with the test's threads; the
// rest was fixed before activation.
int BridgeClient::process(jack_nframes_t frames, void* self) {
    auto& bridge = *static_cast<BridgeClient*>(self);
    // An output port's MIDI buffer has to be cleared in every cycle, even when nothing is sent on
    // it.
    if (bridge.sendOnly_ != nullptr)
        jack_midi_clear_buffer(jack_port_get_buffer(bridge.sendOnly_, frames));
    for (std::size_t k = 0; k < bridge.devices_.size(); ++k) {
        void* in = jack_port_get_buffer(bridge.playback_[k], frames);
        void* out = jack_port_get_buffer(bridge.capture_[k], frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            // The size is compared first, so that std::equal does not read past the end of a
            // shorter event.
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0 || event.size != request.size() ||
                !std::equal(request.begin(), request.end(), event.buffer))
                continue;
            // Counted before the model is looked at, so requests() also tells what a silent device
            // was sent.
            bridge.requests_[k].fetch_add(1);
            const auto model = bridge.devices_[k].model;
            if (model == 0)
                continue;
            // Any model other than 0 and tavrinModel answers with the olvane code.
            const auto reply = KeyboardSettings::identityReply(
                model == KeyboardSettings::tavrinModel ? KeyboardSettings::tavrinModelCode
                                                       : KeyboardSettings::olvaneModelCode);
            // The reply takes the request's own frame offset within the same cycle. Requests are
            // read in time order, so the replies are written in the order JACK demands.
            jack_midi_event_write(out, event.time, reply.data(), reply.size());
        }
    }
    return 0;
}

} // namespace tesseler::test
