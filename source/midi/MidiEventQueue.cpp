// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "MidiEventQueue.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tesseler {

// The ring is never empty, so mask_ is valid, and its power-of-two size lets `at & mask_` stand
// for a modulo: capacity 100 gives 128 bytes and mask 127. Positions themselves keep counting up
// and are masked only when copying.
MidiEventQueue::MidiEventQueue(std::size_t capacity)
    : ring_(std::bit_ceil(std::max<std::size_t>(capacity, sizeof(Size)))), mask_(ring_.size() - 1) {
}

bool MidiEventQueue::push(std::span<const std::uint8_t> event) {
    // Counts from pushed_, not tail_, so held events take up room too. The consumer cannot free
    // them before release(), so waiting for room while holding would never end.
    const std::size_t tail = pushed_;
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t needed = sizeof(Size) + event.size();
    // With 16 bytes of which 8 are used, a 5-byte event needs 9 and is refused whole.
    if (ring_.size() - (tail - head) < needed)
        return false;
    const auto size = static_cast<Size>(event.size());
    std::uint8_t sizeBytes[sizeof(Size)];
    std::memcpy(sizeBytes, &size, sizeof size);
    copyIn(tail, sizeBytes, sizeof size);
    copyIn(tail + sizeof size, event.data(), event.size());
    pushed_ = tail + needed;
    if (!held_)
        tail_.store(pushed_, std::memory_order_release);
    return true;
}

void MidiEventQueue::release() {
    held_ = false;
    tail_.store(pushed_, std::memory_order_release);
}

std::optional<std::size_t> MidiEventQueue::nextSize() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_acquire) == head)
        return std::nullopt;
    std::uint8_t sizeBytes[sizeof(Size)];
    copyOut(head, sizeBytes, sizeof sizeBytes);
    Size size = 0;
    std::memcpy(&size, sizeBytes, sizeof size);
    return size;
}

// Call only after nextSize() gave a value, since head_ moves on regardless.
void MidiEventQueue::pop(std::uint8_t* out) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const auto size = nextSize().value_or(0);
    copyOut(head + sizeof(Size), out, size);
    // Stored after the copy, because the producer may overwrite these bytes at once.
    head_.store(head + sizeof(Size) + size, std::memory_order_release);
}

void MidiEventQueue::copyIn(std::size_t at, const std::uint8_t* from, std::size_t length) {
    const std::size_t start = at & mask_;
    // In a 16-byte ring, 4 bytes at position 30 start at 14: two go there, two at 0.
    const std::size_t first = std::min(length, ring_.size() - start);
    if (first > 0)
        std::memcpy(ring_.data() + start, from, first);
    if (length > first) // wrapped round the end
        std::memcpy(ring_.data(), from + first, length - first);
}

void MidiEventQueue::copyOut(std::size_t at, std::uint8_t* to, std::size_t length) const {
    const std::size_t start = at & mask_;
    const std::size_t first = std::min(length, ring_.size() - start);
    if (first > 0)
        std::memcpy(to, ring_.data() + start, first);
    if (length > first)
        std::memcpy(to + first, ring_.data(), length - first);
}

} // namespace tesseler
