// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "GuiHandOff.h"
#include "app/DownloadStatus.h"
#include "app/UserPrompts.h"
#include "firmware/KeyboardLock.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace tesseler {

class FirmwareDownloader;

// The window's download worker: runs each download on a thread of its own and tells how it goes
// by its signals, which the window's parts connect to. start() makes a detached thread that frees
// what it holds at the end; nobody joins it.
//
// Threads: the object, its signals and their receivers belong to the GUI thread; the engine's
// fields are the download thread's while it runs (the window keeps its controls disabled
// meanwhile). The thread hands every signal to the GUI thread through the one hand-off
// (GuiHandOff), so no queued connection crosses threads: started and progress are posted without
// waiting (while the GUI thread is behind, the newest progress replaces what is still waiting;
// the frames never wait for a repaint), the outcome and the messages are waited for, so the
// thread goes on only once the user has closed them, and `ended` is waited for as its last use of
// this object. The object must outlive a download it started (the window refuses to close while
// one runs).
class DownloadThread : public QObject {
    Q_OBJECT
public:
    explicit DownloadThread(FirmwareDownloader& engine, QObject* parent = nullptr);
    ~DownloadThread() override;
    DownloadThread(const DownloadThread&) = delete;
    DownloadThread& operator=(const DownloadThread&) = delete;

    // Starts a download of the engine's firmware to its ports on a thread of its own, holding the
    // keyboard's download lock until the ports are closed; `keyboard` is the name the messages
    // give it. False when no thread could be made (nothing runs, the lock is let go).
    bool start(KeyboardLock lock, const QString& keyboard);

Q_SIGNALS:
    // In this order, each on the GUI thread: started (nothing accepted yet) once the keyboard's
    // loader is ready, progressed per frame accepted, then finished; or instead of all three a
    // message of the worker's own (the loader did not start, the ports could not be opened, ...);
    // then ended.
    void started(std::int32_t total);
    // Bytes accepted so far; after a GUI thread that was behind, only the newest.
    void progressed(const DownloadStatus& status);
    // The status's current is set to the total; `reason` says why a download failed, where and
    // on which keyboard (empty after a success).
    void finished(const DownloadStatus& status, const QString& reason);
    void workerMessage(UserPrompts::Icon icon, const QString& caption, const QString& text);
    // The ports are closed and the keyboard's lock let go: the window may take commands again.
    void ended();

private:
    class Run;

    FirmwareDownloader* engine_;
    GuiHandOff handOff_;
};

} // namespace tesseler
