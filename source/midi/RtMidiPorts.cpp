// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RtMidiPorts.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

namespace {

struct SequencerCloser {
    void operator()(snd_seq_t* sequencer) const { snd_seq_close(sequencer); }
};
using Sequencer = std::unique_ptr<snd_seq_t, SequencerCloser>;

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in{file};
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB device a sound card belongs to, by the bus and device numbers the kernel gave it when
// it was plugged in; empty for a card that is no USB device.
std::string usbDevice(int card) {
    std::error_code error;
    auto device = std::filesystem::canonical(
        "/sys/class/sound/card" + std::to_string(card) + "/device", error);
    for (; !error && device != device.root_path(); device = device.parent_path()) {
        const std::string bus = firstLine(device / "busnum");
        const std::string number = firstLine(device / "devnum");
        if (!bus.empty() && !number.empty())
            return std::string{", USB "}.append(bus).append("-").append(number);
    }
    return {};
}

// Which life of the sequencer client holds its number: a card's client lives as long as its
// card, a USB device's as long as it stays plugged in, a program's as long as its process. Empty
// when the sequencer does not say.
std::string incarnation(snd_seq_t* sequencer, int client) {
    snd_seq_client_info_t* info = nullptr; // on the stack: nothing to free
    snd_seq_client_info_alloca(&info);
    if (snd_seq_get_any_client_info(sequencer, client, info) < 0)
        return "gone";
    if (const int card = snd_seq_client_info_get_card(info); card >= 0)
        return "card " + std::to_string(card) + usbDevice(card);
    if (const int pid = snd_seq_client_info_get_pid(info); pid > 0)
        return "process " + std::to_string(pid);
    return {};
}

} // namespace

std::vector<MidiPortId> portIds(const std::vector<std::string>& names, MidiSystem::Api api) {
    std::vector<MidiPortId> ids;
    ids.reserve(names.size());
    for (const auto& name : names)
        ids.push_back(portId(name, api));
    if (api != MidiSystem::Api::alsa || ids.empty())
        return ids;
    snd_seq_t* opened = nullptr;
    if (snd_seq_open(&opened, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return ids; // no sequencer to ask: the names alone
    const Sequencer sequencer{opened};
    std::map<int, std::string> lives;
    for (auto& id : ids) {
        const auto colon = id.address.find(':');
        if (colon == std::string::npos || id.address == id.holder)
            continue; // no address of the sequencer's
        const int client = std::stoi(id.address.substr(0, colon));
        auto [life, added] = lives.try_emplace(client);
        if (added)
            life->second = incarnation(sequencer.get(), client);
        if (!life->second.empty())
            id.holder += " (" + life->second + ")";
    }
    return ids;
}

std::vector<ListedPort> listPorts(RtMidi& midi, MidiSystem::Api api, RtMidiErrorTrap& errors) {
    const auto numbers = devicePorts(midi, errors);
    std::vector<std::string> names;
    names.reserve(numbers.size());
    for (const auto number : numbers)
        names.push_back(midi.getPortName(number));
    auto ids = portIds(names, api);
    std::vector<ListedPort> listed;
    listed.reserve(numbers.size());
    for (std::size_t k = 0; k < numbers.size(); ++k)
        listed.push_back(
            {numbers[k], k, names[k], MidiSystem::deviceName(names[k], api), std::move(ids[k])});
    return listed;
}

std::optional<ListedPort> findListed(RtMidi& midi, MidiSystem::Api api, RtMidiErrorTrap& errors,
                                     const MidiPortId& id) {
    auto listed = listPorts(midi, api, errors);
    std::vector<MidiPortId> ids;
    ids.reserve(listed.size());
    for (const auto& port : listed)
        ids.push_back(port.id);
    const auto index = findPort(ids, id);
    if (!index)
        return std::nullopt;
    return std::move(listed[*index]);
}

bool openedAs(RtMidi& midi, MidiSystem::Api api, unsigned int number, const MidiPortId& id) {
    return portIds({midi.getPortName(number)}, api).front() == id;
}

std::optional<std::size_t> findPort(const std::vector<MidiPortId>& listed, const MidiPortId& id) {
    for (std::size_t k = 0; k < listed.size(); ++k)
        if (listed[k].address == id.address)
            return listed[k].holder == id.holder ? std::optional{k} : std::nullopt;
    return std::nullopt;
}

std::optional<std::size_t> findPort(const std::vector<std::string>& names, const MidiPortId& id,
                                    MidiSystem::Api api) {
    std::vector<MidiPortId> listed;
    listed.reserve(names.size());
    for (const auto& name : names)
        listed.push_back(portId(name, api));
    return findPort(listed, id);
}

} // namespace tesseler::rtmidi
