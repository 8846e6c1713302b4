// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadFeedback.h"

#include "download/DownloadTexts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tesseler {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

// A display operation on its way from a worker to the GUI thread, on the worker's stack. The GUI
// thread runs it and says so under its lock, so the worker's stack outlives every use of it, and
// nothing of the window is touched by the worker once the call is done.
struct GuiCall {
    explicit GuiCall(const std::function<void()>& call) : work(call) {}

    const std::function<void()>& work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false; // under mutex
};

// Carries a GuiCall through Qt's event queue. Qt's queue orders the hand-off with locks the thread
// sanitizer cannot see; the atomic makes the order visible to it, so the receiver reads it first.
class GuiCallEvent : public QEvent {
public:
    explicit GuiCallEvent(GuiCall& call) : QEvent(QEvent::User) {
        call_.store(&call, std::memory_order_release);
    }
    GuiCall& call() const { return *call_.load(std::memory_order_acquire); }

private:
    std::atomic<GuiCall*> call_{nullptr};
};

// Runs the calls posted to it, and nothing else is posted to it: every custom event it gets is a
// GuiCallEvent, which it can read without looking at anything of the event first.
class GuiCallReceiver : public QObject {
protected:
    void customEvent(QEvent* event) override {
        GuiCall& call = static_cast<GuiCallEvent*>(event)->call();
        const std::lock_guard lock{call.mutex};
        call.work();
        call.finished = true;
        call.done.notify_one(); // under the lock: the worker's stack stays until it is released
    }
};

} // namespace

DownloadFeedback::DownloadFeedback(QWidget& window, Controls controls,
                                   std::shared_ptr<UserPrompts> prompts)
    : window_(&window), controls_(std::move(controls)), prompts_(std::move(prompts)),
      guiCalls_(std::make_unique<GuiCallReceiver>()) {}

DownloadFeedback::~DownloadFeedback() = default;

void DownloadFeedback::onGuiThread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The worker waits on a condition of its own, so that every hand-off, both ways, goes through
    // locks the thread sanitizer sees.
    GuiCall call{work};
    QCoreApplication::postEvent(guiCalls_.get(), new GuiCallEvent(call));
    std::unique_lock lock{call.mutex};
    call.done.wait(lock, [&] { return call.finished; });
}

void DownloadFeedback::enableControls(bool enable) {
    onGuiThread([this, enable] {
        // The controls only: the bar and the status stay legible, and the window refuses to
        // close while downloadRunning() says so.
        for (QWidget* control : controls_.working) {
            control->setEnabled(enable);
        }
        if (!enable && !downloadRunning_) {
            // Nothing of an earlier download stays, whether this one reaches its first frame or
            // not.
            controls_.statusText->clear();
            controls_.progressBar->setValue(controls_.progressBar->minimum());
            controls_.progressBar->setTextVisible(false);
            controls_.statusBar->showMessage(
                tr("Sending to %1 \u2014 do not switch it off").arg(keyboard_));
        }
        const bool ended = enable && downloadRunning_;
        downloadRunning_ = !enable;
        if (ended && ended_) {
            ended_();
        }
    });
}

void DownloadFeedback::setProgressRange(std::int32_t total) {
    onGuiThread([this, total] { controls_.progressBar->setRange(0, total > 0 ? total : 1); });
}

void DownloadFeedback::showPercentage(const DownloadStatus& status) {
    QProgressBar* bar = controls_.progressBar;
    // A total of 0 counts as done; no division by it. Truncated, so 100% means every byte.
    const qint64 percent =
        status.total > 0 ? qint64{status.current} * 100 / status.total : qint64{100};
    bar->setValue(status.total > 0 ? status.current : bar->maximum());
    const QString text = tr("%1%").arg(percent);
    bar->setFormat(text);
    bar->setTextVisible(true);
    controls_.statusText->setText(text);
}

void DownloadFeedback::showProgress(const DownloadStatus& status) {
    onGuiThread([this, &status] { showPercentage(status); });
}

void DownloadFeedback::showDownloadResult(const DownloadStatus& status, const std::string& reason) {
    onGuiThread([this, &status, &reason] {
        if (status.ok) {
            showPercentage(status);
            controls_.statusText->setText(tr("Complete"));
            controls_.statusBar->showMessage(tr("Download to %1 complete").arg(keyboard_));
            prompts_->message(window_, UserPrompts::Icon::none,
                              translated(DownloadTexts::completeTitle),
                              translated(DownloadTexts::powerCycleNow));
        } else {
            QString text = translated(DownloadTexts::powerCycleAndRetry);
            if (!reason.empty()) {
                text += QLatin1String("\n\n") + fromUtf8(reason); // what, where, which keyboard
            }
            showOutcome(translated(DownloadTexts::failedTitle), fromUtf8(reason));
            prompts_->message(window_, UserPrompts::Icon::error,
                              translated(DownloadTexts::failedTitle), text);
        }
    });
}

void DownloadFeedback::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                         const QString& text) {
    onGuiThread([&] {
        if (icon == UserPrompts::Icon::error) {
            showOutcome(caption, text);
        }
        prompts_->message(window_, icon, caption, text);
    });
}

void DownloadFeedback::showOutcome(const QString& caption, const QString& text) {
    // The first paragraph that says what happened; the keyboard named at the end.
    QString what;
    for (const QString& paragraph : text.split(QLatin1String("\n\n"), Qt::SkipEmptyParts)) {
        if (keyboard_.isEmpty() || !paragraph.contains(keyboard_)) {
            what = paragraph.simplified();
            break;
        }
    }
    QString line = what.isEmpty() ? caption : caption + QLatin1String(": ") + what;
    if (!keyboard_.isEmpty()) {
        line += QStringLiteral(" \u2014 ") + keyboard_;
    }
    controls_.statusBar->showMessage(line);
}

} // namespace tesseler
