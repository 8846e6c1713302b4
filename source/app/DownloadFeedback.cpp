// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadFeedback.h"

#include "DownloadThread.h"
#include "download/DownloadTexts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

namespace tesseler {

namespace {

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

DownloadFeedback::DownloadFeedback(QWidget& window, Controls controls,
                                   std::shared_ptr<UserPrompts> prompts)
    : window_(&window), controls_(std::move(controls)), prompts_(std::move(prompts)) {}

DownloadFeedback::~DownloadFeedback() = default;

void DownloadFeedback::follow(const DownloadThread& worker) {
    connect(&worker, &DownloadThread::started, this, &DownloadFeedback::showStarted);
    connect(&worker, &DownloadThread::progressed, this, &DownloadFeedback::showProgress);
    connect(&worker, &DownloadThread::finished, this, &DownloadFeedback::showDownloadResult);
    connect(&worker, &DownloadThread::workerMessage, this, &DownloadFeedback::showWorkerMessage);
    connect(&worker, &DownloadThread::ended, this, [this] { enableControls(true); });
}

void DownloadFeedback::enableControls(bool enable) {
    // The controls only: the bar and the status stay legible, and the window refuses to close
    // while downloadRunning() says so.
    for (QWidget* control : controls_.working) {
        control->setEnabled(enable);
    }
    if (!enable && !downloadRunning_) {
        // Nothing of an earlier download stays, whether this one reaches its first frame or not.
        controls_.statusText->clear();
        controls_.progressBar->setValue(controls_.progressBar->minimum());
        controls_.progressBar->setTextVisible(false);
        controls_.statusBar->showMessage(
            tr("Sending to %1 \u2014 do not switch it off").arg(keyboard_));
    }
    downloadRunning_ = !enable;
}

void DownloadFeedback::showStarted(std::int32_t total) {
    controls_.progressBar->setRange(0, total > 0 ? total : 1);
    showPercentage(DownloadStatus{total, 0, false});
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
    showPercentage(status);
}

void DownloadFeedback::showDownloadResult(const DownloadStatus& status, const QString& reason) {
    if (status.ok) {
        showPercentage(status);
        controls_.statusText->setText(tr("Complete"));
        controls_.statusBar->showMessage(tr("Download to %1 complete").arg(keyboard_));
        prompts_->message(window_, UserPrompts::Icon::none,
                          translated(DownloadTexts::completeTitle),
                          translated(DownloadTexts::powerCycleNow));
        return;
    }
    QString text = translated(DownloadTexts::powerCycleAndRetry);
    if (!reason.isEmpty()) {
        text += QLatin1String("\n\n") + reason; // what, where, which keyboard
    }
    showOutcome(translated(DownloadTexts::failedTitle), reason);
    prompts_->message(window_, UserPrompts::Icon::error, translated(DownloadTexts::failedTitle),
                      text);
}

void DownloadFeedback::showWorkerMessage(UserPrompts::Icon icon, const QString& caption,
                                         const QString& text) {
    if (icon == UserPrompts::Icon::error) {
        showOutcome(caption, text);
    }
    prompts_->message(window_, icon, caption, text);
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
