// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SignalWaiter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace tesseler {

class SignalWaiter::Waiter {
public:
    explicit Waiter(React react) : react_(std::move(react)) {
        sigemptyset(&signals_);
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals_, number);
        // A parent that ignored SIGINT or SIGTERM (a background job of a script) meant it.
        interruptIgnored_ = ignored(SIGINT);
        terminateIgnored_ = ignored(SIGTERM);
        if (const int error = pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_); error != 0)
            throw std::system_error(error, std::generic_category(), "cannot block signals");
        // SIGHUP also wakes the thread to end it. Some systems drop an ignored signal even while
        // it is blocked, so for our life it is left to its default, which cannot act while
        // blocked (hence only now); the parent's choice comes back before the mask.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        if (sigaction(SIGHUP, &fallback, &hangUpAction_) != 0) {
            const int error = errno;
            pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
            throw std::system_error(error, std::generic_category(), "cannot take over SIGHUP");
        }
        try {
            thread_ = std::thread{[this] { run(); }};
        } catch (...) {
            restore();
            throw;
        }
    }

    ~Waiter() {
        closing_.store(true);
        pthread_kill(thread_.native_handle(), SIGHUP);
        thread_.join();
        restore();
    }

    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

private:
    static bool ignored(int number) {
        struct sigaction current {};
        return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

    void run() {
        // The one thread that takes the signals: while it waits in sigwait the system shows them
        // unblocked for it alone, and its name tells it from the others.
        pthread_setname_np(pthread_self(), threadName);
        for (;;) {
            int number = 0;
            if (sigwait(&signals_, &number) != 0 || closing_.load())
                return;
            if (number == SIGINT && !interruptIgnored_)
                react_(Signal::Interrupt);
            else if (number == SIGTERM && !terminateIgnored_)
                react_(Signal::Terminate);
            else if (number == SIGHUP && hangUpAction_.sa_handler != SIG_IGN)
                react_(Signal::HangUp); // not under nohup
        }
    }

    // Signals that came while the command was ending are taken here: unblocked, they would end
    // the process by their default action after its outcome was told, under another status.
    // Those the caller had blocked stay pending for it.
    void restore() {
        sigset_t ours;
        sigemptyset(&ours);
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            if (sigismember(&previousMask_, number) == 0)
                sigaddset(&ours, number);
        for (;;) {
            sigset_t pending;
            if (sigpending(&pending) != 0)
                break;
            bool any = false;
            for (const int number : {SIGINT, SIGTERM, SIGHUP})
                any =
                    any || (sigismember(&ours, number) == 1 && sigismember(&pending, number) == 1);
            int number = 0;
            if (!any || sigwait(&ours, &number) != 0)
                break;
        }
        sigaction(SIGHUP, &hangUpAction_, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    React react_;
    sigset_t signals_;
    sigset_t previousMask_;
    struct sigaction hangUpAction_ {};
    bool interruptIgnored_ = false;
    bool terminateIgnored_ = false;
    std::atomic<bool> closing_{false};
    std::thread thread_; // last: it reads the fields above
};

void SignalWaiter::startThreadsBlocked(const std::function<void()>& start) {
    sigset_t taken;
    sigemptyset(&taken);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&taken, number);
    sigset_t previous;
    if (const int error = pthread_sigmask(SIG_BLOCK, &taken, &previous); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot block signals");
    try {
        start();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

SignalWaiter::SignalWaiter(React react) : waiter_(std::make_unique<Waiter>(std::move(react))) {}

SignalWaiter::~SignalWaiter() = default;

} // namespace tesseler
