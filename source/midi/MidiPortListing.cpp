// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiPortListing.h"

#include "JackClient.h"
#include "RtMidiPorts.h"

#include <type_traits>

namespace tesseler {

// Lists the MIDI devices of one direction, with the direction fixed at compile time. Counts and
// names all come from devicePorts(), which asks the JACK client on JACK and a temporary RtMidi
// object elsewhere, so a device has the same index in the names as in the ports of one listing.
// The forms without a MidiSystem make one for the length of a single call.
template <MidiDirection direction> std::uint32_t MidiPortListing<direction>::deviceCount() {
    return static_cast<std::uint32_t>(deviceNames().size());
}

template <MidiDirection direction>
std::uint32_t MidiPortListing<direction>::deviceCount(MidiSystem& midi) {
    return static_cast<std::uint32_t>(deviceNames(midi).size());
}

template <MidiDirection direction>
std::string MidiPortListing<direction>::deviceName(std::uint32_t deviceIndex) {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceName(own, deviceIndex);
}

template <MidiDirection direction>
std::string MidiPortListing<direction>::deviceName(MidiSystem& midi, std::uint32_t deviceIndex) {
    auto names = deviceNames(midi);
    // The listing is read afresh, so an index from an earlier one may be out of range by now: with
    // two devices left, index 2 gives an empty string.
    return deviceIndex < names.size() ? std::move(names[deviceIndex]) : std::string{};
}

template <MidiDirection direction>
std::vector<std::string> MidiPortListing<direction>::deviceNames() {
    MidiSystem own{MidiSystem::Purpose::listing};
    return deviceNames(own);
}

template <MidiDirection direction>
std::vector<std::string> MidiPortListing<direction>::deviceNames(MidiSystem& midi) {
    std::vector<std::string> names;
    for (auto& port : devicePorts(midi))
        names.push_back(std::move(port.device));
    return names;
}

template <MidiDirection direction>
std::vector<MidiPort> MidiPortListing<direction>::devicePorts(MidiSystem& midi) {
    std::vector<MidiPort> ports;
    if (midi.api() == MidiSystem::Api::jack) {
        if (const auto client = midi.jackClient()) {
            // Our input takes what a device's output port sends, our output feeds its input port.
            auto listed = direction == MidiDirection::input ? client->deviceOutputs()
                                                            : client->deviceInputs();
            // The id joins the port's name with its UUID, so that an open can tell when another
            // port has since taken the same name.
            for (auto& port : listed)
                ports.push_back({std::move(port.device), {std::move(port.port), port.uuid}});
        }
        return ports;
    }
    try {
        using Lister = std::conditional_t<direction == MidiDirection::input, RtMidiIn, RtMidiOut>;
        RtMidiErrorTrap errors; // outlives the lister, which reports to it
        // A port object used only to list devices; it opens no port.
        Lister lister{rtmidi::toRtMidi(midi.api()), std::string{MidiSystem::clientName}};
        errors.install(lister);
        // The system is asked of the lister, not of midi, because RtMidi may have taken another
        // than the one requested.
        for (auto& port :
             rtmidi::listPorts(lister, rtmidi::fromRtMidi(lister.getCurrentApi()), errors))
            ports.push_back({std::move(port.device), std::move(port.id)});
    } catch (const RtMidiError&) {
        ports.clear(); // no MIDI system: no devices
    }
    return ports;
}

// The member definitions are in this source file only, so other files can link just the directions
// instantiated here.
template class MidiPortListing<MidiDirection::input>;
template class MidiPortListing<MidiDirection::output>;

} // namespace tesseler
