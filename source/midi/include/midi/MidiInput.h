// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/MidiPortId.h"
#include "midi/MidiInputListener.h"
#include "midi/MidiPortListing.h"
#include "midi/MidiSystem.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

class RtMidiIn;

namespace tesseler {

class JackPort;
class MidiTrace;
class RtMidiErrorTrap;
class SysexStream;

// One open MIDI input device. Opens and starts on construction, closes on destruction; hands
// system-exclusive data only to its listener, in parts of at most 256 bytes. On JACK it is a port
// of the MidiSystem's client that carries data once the constructor returns; on the other systems
// an RtMidi port object.
//
// Threads: constructed and destroyed on one caller thread; the listener is called on the MIDI
// system's thread (the JACK port's deliverer thread, or RtMidi's input thread), and never again
// once the destructor has returned. The receive buffer and the sysex state belong to that MIDI
// thread. A listener must not wait for a thread that may be destroying its port.
class MidiInput : public MidiPortListing<MidiDirection::input> {
public:
    static constexpr std::size_t bufferSize = 256;

    // The device could not be opened; code is RtMidi's error type, or INVALID_PARAMETER when
    // no device has that index.
    class MidiInOpenFailure : public std::exception {
    public:
        explicit MidiInOpenFailure(std::uint32_t failureCode) : code(failureCode) {}
        std::uint32_t code;
    };
    // No port has that identity now: it is gone, or another port took its place. Nothing was
    // opened.
    class PortGone : public MidiInOpenFailure {
    public:
        PortGone(); // code INVALID_PARAMETER
    };

    // listener may be null: data is then received and dropped. Without a MidiSystem the port
    // brings a connection of its own to the MIDI system (on JACK a client of its own). By index:
    // the device at that index of a listing made now, opened by its identity.
    MidiInput(MidiInputListener* listener, std::uint32_t deviceIndex);
    MidiInput(MidiSystem& midi, MidiInputListener* listener, std::uint32_t deviceIndex);
    // Exactly the port of that identity, checked once it is open; throws PortGone.
    MidiInput(MidiSystem& midi, MidiInputListener* listener, const MidiPortId& port);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

private:
    void open(MidiSystem& midi, const MidiPortId& port);
    void close();
    void openJack(MidiSystem& midi, const MidiPortId& port);
    void openRtMidi(MidiSystem::Api chosen, const MidiPortId& wanted);
    void traceOpening(std::uint32_t deviceIndex, const std::string& device,
                      const std::string& port);
    static void received(double deltaSeconds, std::vector<unsigned char>* message, void* self);
    void deliver(std::span<const std::uint8_t> message);

    MidiInputListener* listener_;
    // Null unless the MIDI system traces; then the device's name for its lines.
    std::shared_ptr<MidiTrace> trace_;
    std::shared_ptr<const std::string> traceName_;
    std::chrono::steady_clock::time_point openedAt_;
    std::array<std::uint8_t, bufferSize> buffer_{};
    std::unique_ptr<SysexStream> sysex_;
    std::unique_ptr<RtMidiErrorTrap> errors_; // outlives port_, which reports to it
    std::unique_ptr<RtMidiIn> port_;
    std::unique_ptr<JackPort> jackPort_;
};

} // namespace tesseler
