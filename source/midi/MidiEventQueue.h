// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tesseler {

// MIDI events passed from one thread to another without a lock: a ring of bytes, each event
// stored as its size and its bytes. Nothing is allocated after construction, so either side may
// be JACK's process thread.
//
// Threads: one producer thread calls push, hold and release, one consumer thread calls nextSize
// and pop; either may call empty (which counts held events as not there yet). The producer
// publishes an event by a release store of tail_ that the consumer reads with acquire, the consumer
// frees its room by a release store of head_ that the producer reads with acquire, so the thread
// sanitizer sees every hand-off.
class MidiEventQueue {
public:
    // Room for `capacity` bytes of events and their sizes; rounded up to a power of two.
    explicit MidiEventQueue(std::size_t capacity);
    MidiEventQueue(const MidiEventQueue&) = delete;
    MidiEventQueue& operator=(const MidiEventQueue&) = delete;

    // Producer: adds the event; false when there is no room for it now. While held, the events
    // pushed reach the consumer only at release(), all at once.
    bool push(std::span<const std::uint8_t> event);
    void hold() { held_ = true; }
    void release();
    // Consumer: the size of the next event, or nothing when none is queued.
    std::optional<std::size_t> nextSize() const;
    // Consumer: copies the next event (nextSize() bytes) to `out` and removes it.
    void pop(std::uint8_t* out);
    bool empty() const { return head_.load() == tail_.load(); }

private:
    using Size = std::uint32_t;

    void copyIn(std::size_t at, const std::uint8_t* from, std::size_t length);
    void copyOut(std::size_t at, std::uint8_t* to, std::size_t length) const;

    std::vector<std::uint8_t> ring_;
    std::size_t mask_;
    std::atomic<std::size_t> head_{0}; // consumer's: where the next event starts
    std::atomic<std::size_t> tail_{0}; // producer's: where the consumer's events end
    std::size_t pushed_ = 0;           // producer's: where the next event goes
    bool held_ = false;                // producer's
};

} // namespace tesseler
