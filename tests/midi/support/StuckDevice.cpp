// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "StuckDevice.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tesseler::test {

// Opens a JACK client with one MIDI input and one output and, for stuckInCycle, holds the JACK
// process thread in a one-millisecond sleep loop until the destructor sets the atomic released_.
// The callback has to be set before activation, since JACK does not take one for an active client.
// A throw part-way still closes the client, because client_ is by then a complete member.
StuckDevice::StuckDevice(std::string name, Kind kind) : name_(std::move(name)) {
    client_.reset(jack_client_open(
        name_.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr));
    if (!client_)
        throw std::runtime_error("cannot open the JACK client " + name_);
    for (const auto& [port, flags] :
         {std::pair{"midi_in", JackPortIsInput}, std::pair{"midi_out", JackPortIsOutput}})
        if (jack_port_register(client_.get(), port, JACK_DEFAULT_MIDI_TYPE, flags, 0) == nullptr)
            throw std::runtime_error("cannot register " + name_ + ":" + port);
    if (kind == Kind::stuckInCycle &&
        jack_set_process_callback(client_.get(), &StuckDevice::process, this) != 0)
        throw std::runtime_error("cannot set the process callback of " + name_);
    if (jack_activate(client_.get()) != 0)
        throw std::runtime_error("cannot activate " + name_);
}

StuckDevice::~StuckDevice() {
    // The close waits for the process thread, which must leave its cycle first.
    released_.store(true);
}

int StuckDevice::process(jack_nframes_t /*frames*/, void* self) {
    const auto& device = *static_cast<const StuckDevice*>(self);
    // Once released_ is set, later cycles skip the loop and return at once.
    while (!device.released_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    return 0;
}

} // namespace tesseler::test
