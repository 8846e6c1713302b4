// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "MidiEventQueue.h"

#include <gtest/gtest.h>
#include <numeric>
#include <thread>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the next event out, or gives an empty vector when none is ready. The size must be asked
// first, because pop() gets only a pointer and the buffer has to be large enough.
Bytes take(MidiEventQueue& queue) {
    const auto size = queue.nextSize();
    if (!size)
        return {};
    Bytes event(*size);
    queue.pop(event.data());
    return event;
}

// Makes bytes that count up from first and wrap from 255 to 0, so a lost, repeated or swapped byte
// shows in a comparison.
Bytes event(std::size_t size, std::uint8_t first) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(MidiEventQueue, EventsComeOutWholeAndInOrderAcrossTheEndOfTheRing) {
    MidiEventQueue queue{64};
    // 4 + 20 bytes a turn: the third and later events wrap round the 64-byte ring at different
    // points, sizes and bytes alike.
    for (std::uint8_t turn = 0; turn < 20; ++turn) {
        SCOPED_TRACE(static_cast<int>(turn));
        const auto first = event(20, turn);
        // Starts 100 above the first event's bytes, so the two events of a turn can't be mistaken
        // for each other.
        const auto second = event(3, static_cast<std::uint8_t>(turn + 100));
        ASSERT_TRUE(queue.push(first));
        ASSERT_TRUE(queue.push(second));
        EXPECT_EQ(take(queue), first);
        EXPECT_EQ(take(queue), second);
        // Both ways of asking must agree that nothing is left, so every turn begins with an empty
        // queue.
        EXPECT_TRUE(queue.empty());
        EXPECT_FALSE(queue.nextSize());
    }
}

TEST(MidiEventQueue, AFullQueueRefusesUntilItsReaderMakesRoom) {
    MidiEventQueue queue{64};
    const auto a = event(28, 1); // 32 bytes with its size
    ASSERT_TRUE(queue.push(a));
    ASSERT_TRUE(queue.push(a));
    // Even a one-byte event needs five bytes with its size, and none are free.
    EXPECT_FALSE(queue.push(event(1, 0))) << "64 of 64 bytes taken";
    EXPECT_EQ(take(queue), a);
    // One event is out, so 32 bytes are free: 29 + 4 = 33 is refused, while 28 + 4 = 32 just fits.
    // The refused push must leave the queue as it was for the next one to succeed.
    EXPECT_FALSE(queue.push(event(29, 0))) << "one byte more than the room";
    EXPECT_TRUE(queue.push(event(28, 7)));
}

// Between hold() and release() pushes succeed but stay out of the reader's sight, while events
// pushed earlier can still be taken.
TEST(MidiEventQueue, HeldEventsReachTheReaderTogetherAtRelease) {
    MidiEventQueue queue{64};
    const auto before = event(5, 1);
    ASSERT_TRUE(queue.push(before));
    queue.hold();
    const auto first = event(6, 20);
    const auto second = event(7, 40);
    ASSERT_TRUE(queue.push(first));
    ASSERT_TRUE(queue.push(second));
    EXPECT_EQ(take(queue), before) << "what was pushed before hold() is out";
    EXPECT_FALSE(queue.nextSize()) << "held events are not";
    // The held events use 10 + 11 = 21 of the 64 bytes, leaving 43, and this event needs 44. It
    // would fit if held events weren't counted.
    EXPECT_FALSE(queue.push(event(40, 0))) << "held events take their room";
    queue.release();
    EXPECT_EQ(take(queue), first);
    EXPECT_EQ(take(queue), second);
    EXPECT_TRUE(queue.empty());
    ASSERT_TRUE(queue.push(before));
    EXPECT_EQ(take(queue), before) << "after release, events go out as pushed";
}

TEST(MidiEventQueue, OneThreadSendsAnotherReceivesEverythingInOrder) {
    // A small ring, so that the writer fills it and waits on the reader again and again.
    MidiEventQueue queue{256};
    constexpr int events = 20000;
    std::thread producer{[&] {
        for (int k = 0; k < events; ++k) {
            // Sizes run from 1 to 200, at most 204 bytes with the size, so each event fits the
            // empty ring and the retry loop can end. Size and first byte together repeat only
            // after 6400 events, so a lost or swapped neighbour is noticed.
            const auto bytes =
                event(static_cast<std::size_t>(1 + k % 200), static_cast<std::uint8_t>(k));
            while (!queue.push(bytes))
                std::this_thread::yield();
        }
    }};
    int received = 0;
    while (received < events) {
        // Nothing ready only means that the writer is behind, so the reader yields and asks again;
        // take() would give an empty vector here and fail the comparison.
        if (!queue.nextSize()) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(take(queue), event(static_cast<std::size_t>(1 + received % 200),
                                     static_cast<std::uint8_t>(received)))
            << received;
        ++received;
    }
    // A std::thread must be joined before it is destroyed, or the program is terminated.
    producer.join();
}

} // namespace
} // namespace tesseler::test
