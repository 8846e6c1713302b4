#include "DownloadFeedback.h"

#include "DownloadTexts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QWidget>
#include <atomic>

namespace tesseler {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

DownloadFeedback::DownloadFeedback(QWidget& window, Controls controls,
                                   std::shared_ptr<UserPrompts> prompts)
    : window_(&window), controls_(std::move(controls)), prompts_(std::move(prompts)) {}

void DownloadFeedback::onGuiThread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The atomics make the hand-off visible to the thread sanitizer, which cannot see into Qt's
    // own locking; the blocking queued call is what does the waiting.
    std::atomic<bool> posted{false};
    std::atomic<bool> finished{false};
    posted.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        this,
        [&] {
            (void)posted.load(std::memory_order_acquire);
            work();
            finished.store(true, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)finished.load(std::memory_order_acquire);
}

void DownloadFeedback::enableControls(bool enable) {
    onGuiThread([this, enable] {
        window_->setEnabled(enable);
        for (QWidget* control : controls_.working) {
            control->setEnabled(enable);
        }
        downloadRunning_ = !enable;
    });
}

void DownloadFeedback::setProgressRange(std::int32_t total) {
    onGuiThread([this, total] { controls_.progressBar->setRange(0, total > 0 ? total : 1); });
}

void DownloadFeedback::showProgress(const DownloadStatus& status) {
    onGuiThread([this, &status] {
        QProgressBar* bar = controls_.progressBar;
        // A total of 0 counts as done; no division by it.
        const qint64 percent =
            status.total > 0 ? qint64{status.current} * 100 / status.total : qint64{100};
        bar->setValue(status.total > 0 ? status.current : bar->maximum());
        controls_.statusText->setText(tr("%1%").arg(percent));
    });
}

void DownloadFeedback::showDownloadResult(const DownloadStatus& status, const std::string& reason) {
    onGuiThread([this, &status, &reason] {
        if (status.ok) {
            QProgressBar* bar = controls_.progressBar;
            bar->setValue(status.total > 0 ? status.current : bar->maximum());
            controls_.statusText->setText(tr("Complete"));
            prompts_->message(window_, UserPrompts::Icon::none,
                              translated(DownloadTexts::completeTitle),
                              translated(DownloadTexts::powerCycleNow));
        } else {
            QString text = translated(DownloadTexts::powerCycleAndRetry);
            if (!reason.empty()) {
                text = tr("The download stopped: %1.").arg(fromUtf8(reason)) +
                       QLatin1String("\n\n") + text;
            }
            prompts_->message(window_, UserPrompts::Icon::error,
                              translated(DownloadTexts::failedTitle), text);
        }
    });
}

void DownloadFeedback::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                         const QString& text) {
    onGuiThread([&] { prompts_->message(window_, icon, caption, text); });
}

} // namespace tesseler
