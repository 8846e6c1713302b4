// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "TwinPortDevice.h"

#include "firmware/KeyboardSettings.h"

#include <algorithm>
#include <jack/midiport.h>
#include <stdexcept>
#include <unistd.h>

namespace tesseler::test {

namespace {

// Answers identity requests inside the JACK process callback, keeping input k tied to output k.
// The constructor opens the client, registers both port pairs and activates it last, so the
// callback, which gets the device as its argument, finds the port arrays filled. The callback's
// thread raises the counters in requests_ while a test reads them from another thread, which is
// why they are atomic.
constexpr auto request = KeyboardSettings::identityRequest();
constexpr auto reply = KeyboardSettings::identityReply(KeyboardSettings::olvaneModelCode);

} // namespace

TwinPortDevice::TwinPortDevice() : name_("TwinPorts" + std::to_string(getpid())) {
    client_.reset(jack_client_open(
        name_.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr));
    if (!client_)
        throw std::runtime_error("cannot open the JACK client " + name_);
    // In turns, so that the listings hold the ports in this order.
    for (std::size_t k = 0; k < portsEachWay; ++k) {
        const auto number = std::to_string(k + 1);
        inputs_[k] = jack_port_register(client_.get(), ("in-" + number).c_str(),
                                        JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        outputs_[k] = jack_port_register(client_.get(), ("out-" + number).c_str(),
                                         JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (inputs_[k] == nullptr || outputs_[k] == nullptr)
            throw std::runtime_error("cannot register the ports of " + name_);
    }
    if (jack_set_process_callback(client_.get(), &TwinPortDevice::process, this) != 0 ||
        jack_activate(client_.get()) != 0)
        throw std::runtime_error("cannot activate " + name_);
}

TwinPortDevice::~TwinPortDevice() = default;

int TwinPortDevice::process(jack_nframes_t frames, void* self) {
    auto& device = *static_cast<TwinPortDevice*>(self);
    for (std::size_t k = 0; k < portsEachWay; ++k) {
        void* in = jack_port_get_buffer(device.inputs_[k], frames);
        void* out = jack_port_get_buffer(device.outputs_[k], frames);
        // JACK requires an output MIDI buffer to be cleared in each cycle before events are
        // written to it.
        jack_midi_clear_buffer(out);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // The size is compared first, so std::equal never reads past the end of a shorter
            // event.
            if (jack_midi_event_get(&event, in, i) != 0 || event.size != request.size() ||
                !std::equal(request.begin(), request.end(), event.buffer))
                continue;
            device.requests_[k].fetch_add(1);
            // Reusing the request's time keeps the replies in the ascending order JACK demands, as
            // input events arrive sorted.
            jack_midi_event_write(out, event.time, reply.data(), reply.size());
        }
    }
    return 0;
}

} // namespace tesseler::test
