// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "GuiHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <utility>

namespace tesseler {

namespace {

// Wakes the GUI thread. Made on the handing thread and freed by Qt on the GUI thread: the atomic,
// stored last in the constructor and read first on the GUI thread (and in the destructor, for an
// event dropped unread with its receiver), orders the two for the thread sanitizer.
class WakeEvent : public QEvent {
public:
    WakeEvent() : QEvent(QEvent::User) { published_.store(true, std::memory_order_release); }
    ~WakeEvent() override { arrived(); }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void arrived() const { static_cast<void>(published_.load(std::memory_order_acquire)); }

private:
    std::atomic<bool> published_{false};
};

} // namespace

// A caller of call(), waiting on its own stack until the GUI thread says under `mutex` that the
// work is done; so the stack outlives every use of it.
struct GuiHandOff::Call {
    explicit Call(const std::function<void()>& call) : work(call) {}

    const std::function<void()>& work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false; // under mutex
};

// Lives on the GUI thread and gets nothing but WakeEvents.
class GuiHandOff::Receiver : public QObject {
public:
    explicit Receiver(GuiHandOff& owner) : owner_(owner) {}

protected:
    void customEvent(QEvent* event) override {
        static_cast<WakeEvent*>(event)->arrived();
        owner_.runQueued();
    }

private:
    GuiHandOff& owner_;
};

GuiHandOff::GuiHandOff() : receiver_(std::make_unique<Receiver>(*this)) {}

GuiHandOff::~GuiHandOff() {
    receiver_.reset(); // a wake on its way goes with it
    const std::lock_guard lock{mutex_};
    queue_.clear(); // made on other threads, handed over under the lock
}

void GuiHandOff::call(const std::function<void()>& work) {
    if (QThread::currentThread() == receiver_->thread()) {
        work();
        return;
    }
    Call call{work};
    enqueue(Entry{{}, -1, &call});
    std::unique_lock lock{call.mutex};
    call.done.wait(lock, [&] { return call.finished; });
}

void GuiHandOff::post(std::function<void()> work) {
    enqueue(Entry{std::move(work)});
}

void GuiHandOff::postLatest(int kind, std::function<void()> work) {
    {
        const std::lock_guard lock{mutex_};
        if (!queue_.empty() && queue_.back().kind == kind) {
            queue_.back().work = std::move(work);
            return; // the wake for it is on its way
        }
    }
    enqueue(Entry{std::move(work), kind});
}

void GuiHandOff::enqueue(Entry entry) {
    {
        const std::lock_guard lock{mutex_};
        queue_.push_back(std::move(entry));
        if (std::exchange(wakePosted_, true)) {
            return;
        }
    }
    QCoreApplication::postEvent(receiver_.get(), new WakeEvent);
}

void GuiHandOff::runQueued() {
    // One at a time, so that a nested event loop in one piece of work (a message box) finds the
    // rest still queued and wakePosted_ set: nothing overtakes it.
    for (;;) {
        Entry entry;
        {
            const std::lock_guard lock{mutex_};
            if (queue_.empty()) {
                wakePosted_ = false;
                return;
            }
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        if (entry.call == nullptr) {
            entry.work();
            continue;
        }
        Call& call = *entry.call;
        const std::lock_guard lock{call.mutex};
        call.work();
        call.finished = true;
        call.done.notify_one(); // under the lock: the caller's stack stays until it is released
    }
}

} // namespace tesseler
