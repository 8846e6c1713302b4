#pragma once

#include "MidiInputListener.h"
#include "MidiSystem.h"
#include "SysexStream.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace tesseler {

// One open MIDI input device. Opens and starts on construction, closes on destruction; hands
// system-exclusive data only to its listener, in parts of at most 256 bytes.
//
// Threads: constructed and destroyed on one caller thread; the listener is called on the MIDI
// system's thread, and never again once the destructor has returned. The receive buffer and the
// sysex state belong to that MIDI thread.
class MidiInput {
public:
    static constexpr std::size_t bufferSize = 256;

    // The device could not be opened; code is RtMidi's error type, or INVALID_PARAMETER when
    // no device has that index.
    class MidiInOpenFailure : public std::exception {
    public:
        explicit MidiInOpenFailure(std::uint32_t failureCode) : code(failureCode) {}
        std::uint32_t code;
    };

    // listener may be null: data is then received and dropped.
    MidiInput(MidiInputListener* listener, std::uint32_t deviceIndex);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    static std::uint32_t deviceCount();
    // Empty when there is no device of that index.
    static std::string deviceName(std::uint32_t deviceIndex);
    // Every device name, in index order, read at once.
    static std::vector<std::string> deviceNames();

private:
    static void received(double deltaSeconds, std::vector<unsigned char>* message, void* self);
    void deliver(const std::vector<unsigned char>& message);

    MidiInputListener* listener_;
    std::chrono::steady_clock::time_point openedAt_;
    std::array<std::uint8_t, bufferSize> buffer_{};
    SysexStream sysex_;
    MidiSystem::ErrorTrap errors_;
    std::unique_ptr<RtMidiIn> port_;
};

} // namespace tesseler
