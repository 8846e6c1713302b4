// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/MidiPortId.h"
#include "midi/MidiPortListing.h"
#include "midi/MidiSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

namespace tesseler {

class AlsaSequencerOutput;
class JackPort;
class MidiTrace;
class RtMidiErrorTrap;

// One open MIDI output device. Opens on construction and never throws: after a failed open it
// sends nothing. On JACK it is a port of the MidiSystem's client whose connection carries data
// once the constructor returns, and whose destruction waits until the device has had what was
// sent; on ALSA a sequencer client of its own, found and checked through RtMidi's listing; on the
// other systems an RtMidi port object. Used by one thread at a time.
class MidiOutput : public MidiPortListing<MidiDirection::output> {
public:
    static constexpr std::size_t maxMessageLength = 256;

    // Without a MidiSystem the port brings a connection of its own to the MIDI system (on JACK a
    // client of its own). By index: the device at that index of a listing made now, opened by its
    // identity.
    explicit MidiOutput(std::uint32_t deviceIndex);
    MidiOutput(MidiSystem& midi, std::uint32_t deviceIndex);
    // Exactly the port of that identity, checked once it is open: stays closed when that port is
    // gone or another took its place.
    MidiOutput(MidiSystem& midi, const MidiPortId& port);
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    bool isOpen() const { return port_ != nullptr || jackPort_ != nullptr || alsaPort_ != nullptr; }

    // Sends the bytes as messages of at most 256 bytes, each handed to the MIDI system before
    // the next; returns when the last one is out. Failures are not reported; the first one
    // ends the sending.
    void sendLongMessage(const std::uint8_t* data, std::uint32_t length);
    // On JACK, what is sent between the two goes out in one server cycle, at release; elsewhere
    // every message goes out as it is sent.
    void holdMessages();
    void releaseMessages();

private:
    void openIndex(MidiSystem& midi, std::uint32_t deviceIndex);
    void open(MidiSystem& midi, const MidiPortId& port);
    void openJack(MidiSystem& midi, const MidiPortId& port);
    void openAlsa(const MidiPortId& wanted);
    void openRtMidi(MidiSystem::Api chosen, const MidiPortId& wanted);
    void traceOpening(std::uint32_t deviceIndex, const std::string& device,
                      const std::string& port);

    // Null unless the MIDI system traces; then the device's name for its lines.
    std::shared_ptr<MidiTrace> trace_;
    std::shared_ptr<const std::string> traceName_;
    std::unique_ptr<RtMidiErrorTrap> errors_; // outlives port_, which reports to it
    std::unique_ptr<RtMidiOut> port_;
    std::unique_ptr<JackPort> jackPort_;
    std::unique_ptr<AlsaSequencerOutput> alsaPort_;
};

} // namespace tesseler
