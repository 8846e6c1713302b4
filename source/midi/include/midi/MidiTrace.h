// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tesseler {

// What the MIDI layer does, told line by line for `--verbose`: the MIDI system chosen and why,
// the ports found and opened, and every message sent and received, in short hex. Off is no trace
// at all: the MIDI system and its ports hold a null pointer and skip every call.
//
// Threads: every operation may be called from any thread, MIDI threads included (JACK's process
// thread), and only appends to a queue under a short lock. A thread of the trace's own formats the
// lines and hands them, in the order they were queued, to the sink; so a slow terminal never holds
// up the MIDI system. The destructor writes what is still queued before it returns.
class MidiTrace {
public:
    // Called on the trace's thread with one line, without its newline.
    using Sink = std::function<void(const std::string& line)>;
    // How many bytes of a message a line shows; a longer one ends with its length.
    static constexpr std::size_t shownBytes = 16;

    explicit MidiTrace(Sink sink);
    // Lines on stderr, each after `prefix` ("tesseler: ").
    static std::shared_ptr<MidiTrace> toStderr(std::string prefix);
    ~MidiTrace();
    MidiTrace(const MidiTrace&) = delete;
    MidiTrace& operator=(const MidiTrace&) = delete;

    void note(std::string text);
    // A message to or from the device `port` names.
    void sent(const std::shared_ptr<const std::string>& port,
              std::span<const std::uint8_t> message);
    void received(const std::shared_ptr<const std::string>& port,
                  std::span<const std::uint8_t> message);
    // Until every line queued so far has reached the sink.
    void flush();

    // "F0 7E 7F 06 01 F7"; a message longer than shownBytes shows those and "... (N bytes)".
    static std::string shortHex(std::span<const std::uint8_t> message);

private:
    struct Entry {
        enum class Kind { note, sent, received } kind = Kind::note;
        std::string text;
        std::shared_ptr<const std::string> port;
        std::array<std::uint8_t, shownBytes> head{};
        std::size_t size = 0;
    };

    void message(Entry::Kind kind, const std::shared_ptr<const std::string>& port,
                 std::span<const std::uint8_t> message);
    void push(Entry entry);
    void run(std::stop_token stop);
    static std::string lineOf(const Entry& entry);

    Sink sink_;
    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::condition_variable written_;
    std::vector<Entry> entries_;     // under mutex_
    std::uint64_t pushed_ = 0;       // under mutex_
    std::uint64_t writtenCount_ = 0; // under mutex_
    std::jthread writer_;            // last: started once everything above exists, stopped first
};

} // namespace tesseler
