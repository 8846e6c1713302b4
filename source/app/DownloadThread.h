// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/DownloadStatus.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/KeyboardLock.h"

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <string>

namespace tesseler {

class MainWindow;

// One download on a thread of its own. start() creates the object, runs it on a detached thread
// and the thread deletes it at the end; nobody holds or joins it.
//
// Threads: everything here runs on the worker thread. The window is reached only through its
// display operations, each posted to the GUI thread and waited for, so the worker waits for
// every update; the engine's fields are the worker's for the length of the download, the window
// keeping itself disabled meanwhile.
class DownloadThread final : public DownloadProgressListener {
    Q_DECLARE_TR_FUNCTIONS(tesseler::DownloadThread)
public:
    // Starts a worker for the window's engine, holding the keyboard's download lock until the
    // ports are closed; `keyboard` is the name the messages give it. False when no thread could
    // be made (nothing runs, the lock is let go).
    static bool start(MainWindow& window, KeyboardLock lock, const std::string& keyboard);

    void downloadStarted(std::int32_t total) override;
    void downloadProgress(std::int32_t done) override;
    void downloadFinished(bool success) override;

private:
    DownloadThread(MainWindow& window, KeyboardLock lock, QString keyboard)
        : window_(&window), lock_(std::move(lock)), keyboard_(std::move(keyboard)) {}
    static void threadProcedure(DownloadThread* self);
    void run();
    // A message's text followed by the keyboard it was about.
    QString withKeyboard(const QString& text) const;
    // Where the download failed and why, after `accepted` bytes were accepted.
    std::string failureDetails(std::int32_t accepted) const;

    MainWindow* window_;
    std::optional<KeyboardLock> lock_;
    QString keyboard_;
    DownloadStatus status_;
    bool started_ = false;
};

} // namespace tesseler
