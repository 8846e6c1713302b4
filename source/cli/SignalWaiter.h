// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <functional>
#include <memory>

namespace tesseler {

// Takes Ctrl-C (SIGINT), SIGTERM and SIGHUP from the process for the object's life and hands each
// to `react` on a thread of its own. A signal the process was started with ignored (a background
// job of a script ignores SIGINT, nohup SIGHUP) stays ignored.
//
// Built first thing in a command, before any MIDI client or thread exists: the signals are
// blocked on the building thread, every thread started later inherits that, and so only the
// object's thread takes them. The destructor ends that thread and restores the mask; signals that
// came meanwhile are taken, not left to end the process by their default action afterwards.
//
// Threads: built and destroyed on one thread; `react` runs on the object's thread.
class SignalWaiter {
public:
    enum class Signal { Interrupt, Terminate, HangUp };
    // The name of the thread that takes them.
    static constexpr const char* threadName = "tesseler-signal";
    using React = std::function<void(Signal)>;

    // Throws std::system_error when the signals cannot be taken over.
    explicit SignalWaiter(React react);
    ~SignalWaiter();
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;

    // Runs `start` with the signals a waiter takes blocked on the calling thread, then restores
    // its mask: every thread that `start` starts keeps them blocked for its life, so that a
    // thread made before a waiter (the MIDI trace's writer) can never take them from it.
    static void startThreadsBlocked(const std::function<void()>& start);

private:
    // The platform's plumbing.
    class Waiter;
    std::unique_ptr<Waiter> waiter_;
};

} // namespace tesseler
