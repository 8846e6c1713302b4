#pragma once

#include "MidiInputListener.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesseler {

// Gathers a keyboard's report reply from a MidiInput and hands its text to a waiting thread.
//
// Threads: onMidiInput runs on the MIDI system's thread, waitForText on the caller's; the
// gathered bytes and the finished texts are guarded by mutex_.
class ReportCollector final : public MidiInputListener {
public:
    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t timestamp) override;

    // The text of the next finished reply, or nothing when none finishes within the time-out.
    std::optional<std::string> waitForText(std::chrono::milliseconds timeout);

    // The text a reply shows: its bytes after the first and before the last, up to the first
    // zero byte. Empty for a reply of two bytes or fewer.
    static std::string replyText(std::span<const std::uint8_t> reply);

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<std::uint8_t> received_;
    std::vector<std::string> texts_;
};

} // namespace tesseler
