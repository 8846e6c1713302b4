// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/DownloadStatus.h"
#include "app/UserPrompts.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace tesseler {

class DownloadThread;

// What the window shows during and after a download: its working controls disabled (the bar and
// the status text stay legible), the progress bar with the percentage in it, the status text and
// the closing messages.
//
// Threads: GUI thread only. The download worker's signals reach it there (follow()).
class DownloadFeedback : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QProgressBar* progressBar;
        QLabel* statusText;
        // Keeps the keyboard being written to and the outcome until the next one.
        QStatusBar* statusBar;
        // Disabled for the length of a download.
        std::vector<QWidget*> working;
    };

    // The window and the controls must outlive this object.
    DownloadFeedback(QWidget& window, Controls controls, std::shared_ptr<UserPrompts> prompts);
    ~DownloadFeedback() override;
    DownloadFeedback(const DownloadFeedback&) = delete;
    DownloadFeedback& operator=(const DownloadFeedback&) = delete;

    // Shows what the worker's downloads tell, and takes commands again when one has ended.
    void follow(const DownloadThread& worker);
    // Before the worker starts: the keyboard the next download writes to.
    void setKeyboard(const QString& keyboard) { keyboard_ = keyboard; }
    void enableControls(bool enable);
    // The keyboard's loader is ready: the bar's range, 0% of it.
    void showStarted(std::int32_t total);
    void showProgress(const DownloadStatus& status);
    // `reason` says why a download failed, where and on which keyboard; it follows the message's
    // own text. Empty after a success.
    void showDownloadResult(const DownloadStatus& status, const QString& reason);
    void showWorkerMessage(UserPrompts::Icon icon, const QString& caption, const QString& text);
    // True from the start of a download until its worker has ended.
    bool downloadRunning() const { return downloadRunning_; }

private:
    void showPercentage(const DownloadStatus& status);
    // The outcome in the status bar: what happened, on which keyboard.
    void showOutcome(const QString& caption, const QString& text);

    QWidget* window_;
    Controls controls_;
    std::shared_ptr<UserPrompts> prompts_;
    bool downloadRunning_ = false;
    QString keyboard_;
};

} // namespace tesseler
