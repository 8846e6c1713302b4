// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiDeviceWatch.h"

#include "AlsaAnnouncements.h"
#include "JackAnnouncements.h"

namespace tesseler {

namespace {

std::unique_ptr<DeviceAnnouncements> announcementsOf(MidiSystem& midi) {
    switch (midi.api()) {
    case MidiSystem::Api::jack:
        return std::make_unique<JackAnnouncements>(midi);
    case MidiSystem::Api::alsa:
        return std::make_unique<AlsaAnnouncements>();
    case MidiSystem::Api::other:
        break;
    }
    return nullptr;
}

} // namespace

MidiDeviceWatch::MidiDeviceWatch(MidiSystem& midi) : announcements_(announcementsOf(midi)) {
    if (announcements_)
        ports_ = announcements_->ports();
}

MidiDeviceWatch::~MidiDeviceWatch() = default;

void MidiDeviceWatch::start() {
    if (!announcements_ || thread_.joinable())
        return;
    thread_ = std::jthread{[this](std::stop_token stop) { run(std::move(stop)); }};
}

void MidiDeviceWatch::run(std::stop_token stop) {
    announcements_->listen();
    // The first look also catches what changed before anybody listened. A look follows every
    // announcement, and another one a moment later: JACK announces a port that goes before it
    // leaves the listings. Without announcements the watch looks every `recheck`, which also
    // finds a JACK server that went away.
    for (bool announced = true; !stop.stop_requested();) {
        auto now = announcements_->ports();
        if (now != ports_) {
            ports_ = std::move(now);
            notices_.post();
        }
        announced = announcements_->await(stop, DeviceAnnouncements::Clock::now() +
                                                    (announced ? settle : recheck));
    }
}

} // namespace tesseler
