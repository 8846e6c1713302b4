// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RtMidiPorts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace tesseler::rtmidi {

RtMidi::Api toRtMidi(MidiSystem::Api api) {
    switch (api) {
    case MidiSystem::Api::alsa:
        return RtMidi::LINUX_ALSA;
    case MidiSystem::Api::jack:
        return RtMidi::UNIX_JACK;
    case MidiSystem::Api::other:
        break;
    }
    return RtMidi::UNSPECIFIED;
}

MidiSystem::Api fromRtMidi(RtMidi::Api api) {
    switch (api) {
    case RtMidi::LINUX_ALSA:
        return MidiSystem::Api::alsa;
    case RtMidi::UNIX_JACK:
        return MidiSystem::Api::jack;
    default:
        return MidiSystem::Api::other;
    }
}

std::vector<unsigned int> devicePorts(RtMidi& midi, RtMidiErrorTrap& errors) {
    std::vector<unsigned int> ports;
    unsigned int count = midi.getPortCount();
    // A JACK server now and then refuses a new client while it still tidies up after one that
    // just left. RtMidi connects again on every port query, so ask a few more times.
    for (int retry = 0; retry < connectRetries && errors.takeServerUnreachable(); ++retry) {
        std::this_thread::sleep_for(connectRetryDelay);
        count = midi.getPortCount();
    }
    for (unsigned int i = 0; i < count; ++i) {
        const std::string name = midi.getPortName(i);
        if (MidiSystem::isDevicePort(name))
            ports.push_back(i);
    }
    return ports;
}

namespace {

bool isNumber(std::string_view text) {
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace

MidiPortId portId(std::string_view name, MidiSystem::Api api) {
    if (api == MidiSystem::Api::alsa) {
        const auto space = name.rfind(' ');
        if (space != std::string_view::npos) {
            const auto address = name.substr(space + 1);
            const auto colon = address.find(':');
            if (colon != std::string_view::npos && isNumber(address.substr(0, colon)) &&
                isNumber(address.substr(colon + 1)))
                return {std::string{address}, std::string{name.substr(0, space)}};
        }
    }
    return {std::string{name}, std::string{name}};
}

std::optional<std::size_t> findPort(const std::vector<std::string>& names, const MidiPortId& id,
                                    MidiSystem::Api api) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto found = portId(names[k], api);
        if (found.address == id.address)
            return found.holder == id.holder ? std::optional{k} : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tesseler::rtmidi
