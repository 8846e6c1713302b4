// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "GuiHandOff.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tesseler {
namespace {

// Generous: only a hand-off that waits for the GUI thread (which these tests hold up) misses it.
constexpr auto workerLimit = std::chrono::seconds(60);

// What ran on the GUI thread, in order; touched there only.
struct GuiLog {
    std::vector<std::string> entries;
    bool allOnGuiThread = true;

    std::function<void()> add(std::string entry) {
        return [this, entry = std::move(entry)] {
            allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
            entries.push_back(entry);
        };
    }
};

// Posts return while the GUI thread runs nothing; a call after them runs once they have, in the
// order they were handed over, and returns once it is done.
TEST(GuiHandOff, PostsNeverWaitAndACallComesAfterThemAndIsWaitedFor) {
    GuiHandOff handOff;
    GuiLog log;
    std::promise<void> posted;
    std::string seenAfterTheCall;
    std::thread worker([&] {
        handOff.post(log.add("first"));
        handOff.post(log.add("second"));
        posted.set_value();
        handOff.call([&] {
            log.add("call")();
            seenAfterTheCall = "done"; // on the worker's stack, which waits
        });
        seenAfterTheCall += " and returned";
    });
    // The GUI thread is held up: only posts that do not wait for it get through.
    ASSERT_EQ(posted.get_future().wait_for(workerLimit), std::future_status::ready);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.entries.size() == 3; }, 60'000));
    worker.join();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"first", "second", "call"}));
    EXPECT_TRUE(log.allOnGuiThread);
    EXPECT_EQ(seenAfterTheCall, "done and returned");
}

// While the GUI thread is behind, only the newest of a run of updates is shown; other work keeps
// its place between them.
TEST(GuiHandOff, TheNewestUpdateReplacesOneStillWaiting) {
    GuiHandOff handOff;
    GuiLog log;
    std::promise<void> posted;
    std::thread worker([&] {
        for (int percent = 0; percent <= 50; ++percent) {
            handOff.postLatest(1, log.add("progress " + std::to_string(percent)));
        }
        handOff.post(log.add("message"));
        handOff.postLatest(1, log.add("progress 99"));
        handOff.postLatest(2, log.add("other kind"));
        handOff.postLatest(1, log.add("progress 100"));
        posted.set_value();
    });
    ASSERT_EQ(posted.get_future().wait_for(workerLimit), std::future_status::ready);
    worker.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"progress 50", "message", "progress 99",
                                                     "other kind", "progress 100"}));
    // Once the GUI thread has caught up, the next update is shown, not merged into the last.
    std::thread([&] { handOff.postLatest(1, log.add("progress 101")); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.entries.back(), "progress 101");
    EXPECT_EQ(log.entries.size(), 6u);
}

// Work still queued when the hand-off goes is dropped with it, never run later.
TEST(GuiHandOff, WorkStillQueuedGoesWithTheHandOff) {
    GuiLog log;
    auto handOff = std::make_unique<GuiHandOff>();
    std::thread([&] { handOff->post(log.add("late")); }).join();
    handOff.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.entries.empty());
}

} // namespace
} // namespace tesseler
