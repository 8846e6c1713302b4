// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/DownloadStatus.h"
#include "app/UserPrompts.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace tesseler {

// What the window shows during and after a download: its working controls disabled (the bar and
// the status text stay legible), the progress bar with the percentage in it, the status text and
// the closing messages.
//
// Threads: the object, the window and its controls belong to the GUI thread. The display
// operations may be called from the download worker; each is then posted to the GUI thread and
// waited for, so the worker waits for every change, message boxes included.
class DownloadFeedback : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QProgressBar* progressBar;
        QLabel* statusText;
        // Keeps the keyboard being written to and the outcome until the next one.
        QStatusBar* statusBar;
        // Disabled for the length of a download, after the window itself.
        std::vector<QWidget*> working;
    };

    // The window and the controls must outlive this object.
    DownloadFeedback(QWidget& window, Controls controls, std::shared_ptr<UserPrompts> prompts);
    ~DownloadFeedback() override;
    DownloadFeedback(const DownloadFeedback&) = delete;
    DownloadFeedback& operator=(const DownloadFeedback&) = delete;

    // GUI thread, before the worker starts: the keyboard the next download writes to.
    void setKeyboard(const QString& keyboard) { keyboard_ = keyboard; }
    // GUI thread: called on the GUI thread each time a download's worker enables the window again.
    void setEndedHook(std::function<void()> ended) { ended_ = std::move(ended); }
    void enableControls(bool enable);
    void setProgressRange(std::int32_t total);
    void showProgress(const DownloadStatus& status);
    // `reason` (UTF-8) says why a download failed, where and on which keyboard; it follows the
    // message's own text. Empty after a success.
    void showDownloadResult(const DownloadStatus& status, const std::string& reason);
    void showWorkerMessage(UserPrompts::Icon icon, const QString& caption, const QString& text);
    // True from the start of a download until the worker has enabled the window again. GUI
    // thread only.
    bool downloadRunning() const { return downloadRunning_; }

private:
    void showPercentage(const DownloadStatus& status);
    void onGuiThread(const std::function<void()>& work);
    // The outcome in the status bar: what happened, on which keyboard.
    void showOutcome(const QString& caption, const QString& text);

    QWidget* window_;
    Controls controls_;
    std::shared_ptr<UserPrompts> prompts_;
    bool downloadRunning_ = false;
    QString keyboard_;
    std::function<void()> ended_;
    // Receives the display operations a worker posts (onGuiThread); in the GUI thread.
    std::unique_ptr<QObject> guiCalls_;
};

} // namespace tesseler
