// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tesseler {

// The one way work crosses from another thread (a download's worker, a discovery, a MIDI
// callback) to the GUI thread: call() runs a function there and waits until it is done, post()
// queues one and returns at once. What is handed over runs on the GUI thread in the order it was
// handed over, one piece at a time.
//
// Why not Qt's queued calls: Qt orders them with locks inside its own library, which the thread
// sanitizer cannot see (the distribution's Qt is not built with it), so what such a call carries,
// made on one thread and freed on the other, looks like a race to it. Here every function crosses
// under mutex_, a call's end is told under a lock of its own, and the one event that wakes the GUI
// thread publishes itself through an atomic that the receiving side reads before the event is
// freed: every order the sanitizer must see, it sees.
//
// Threads: made and destroyed on the GUI thread, whose event loop runs the work; call() and
// post() from any thread. Work may not destroy this object. Work still queued when it goes is
// dropped, not run; whoever hands work over must be done with it by then (a thread joined, a
// MIDI port closed, a caller returned).
class GuiHandOff {
public:
    GuiHandOff();
    ~GuiHandOff();
    GuiHandOff(const GuiHandOff&) = delete;
    GuiHandOff& operator=(const GuiHandOff&) = delete;

    // Runs `work` on the GUI thread after everything handed over before it, and returns once it
    // is done, so that `work` may use the caller's stack. On the GUI thread itself: at once.
    void call(const std::function<void()>& work);
    // Queues `work` for the GUI thread and returns at once.
    void post(std::function<void()> work);
    // As post(), but `work` takes the place of work of the same `kind` still waiting last in the
    // queue: while the GUI thread is behind, a run of updates shows only its newest.
    void postLatest(int kind, std::function<void()> work);

private:
    class Receiver;
    struct Call;
    struct Entry {
        std::function<void()> work;
        int kind = -1;        // postLatest's kind; -1 for the others
        Call* call = nullptr; // a caller waiting on its stack
    };

    void enqueue(Entry entry);
    // GUI thread: runs what is queued, oldest first.
    void runQueued();

    std::unique_ptr<Receiver> receiver_;
    std::mutex mutex_;
    std::deque<Entry> queue_; // under mutex_
    bool wakePosted_ = false; // under mutex_: an event is on its way, or the queue being run
};

} // namespace tesseler
