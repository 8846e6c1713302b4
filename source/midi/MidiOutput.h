#pragma once

#include "MidiSystem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiOut;

namespace tesseler {

// One open MIDI output device. Opens on construction and never throws: after a failed open it
// sends nothing. Used by one thread at a time.
class MidiOutput {
public:
    static constexpr std::size_t maxMessageLength = 256;

    explicit MidiOutput(std::uint32_t deviceIndex);
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    bool isOpen() const { return port_ != nullptr; }

    // Sends the bytes as messages of at most 256 bytes, each handed to the MIDI system before
    // the next; returns when the last one is out. Failures are not reported; the first one
    // ends the sending.
    void sendLongMessage(const std::uint8_t* data, std::uint32_t length);

    static std::uint32_t deviceCount();
    // Empty when there is no device of that index.
    static std::string deviceName(std::uint32_t deviceIndex);
    // Every device name, in index order, read at once.
    static std::vector<std::string> deviceNames();

private:
    MidiSystem::ErrorTrap errors_;
    // RtMidi's JACK output only queues a message for the next period, and its close can
    // unregister the port before that period has taken it: the port stays open this long after
    // the last send.
    static constexpr std::chrono::milliseconds drainTime{100};
    std::optional<std::chrono::steady_clock::time_point> lastSend_;
    std::unique_ptr<RtMidiOut> port_;
};

} // namespace tesseler
