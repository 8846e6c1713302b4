// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace tesseler {

// The desktop session's end (SIGTERM, SIGHUP) as a Qt signal on the GUI thread, so that the
// window closes in order and ends its MIDI client properly. The signals are blocked in every
// thread (blockInProcess, before any thread starts) and read from a signalfd.
//
// Threads: made and read on the GUI thread.
class SessionSignals : public QObject {
    Q_OBJECT
public:
    // Blocks SIGTERM and SIGHUP in the calling thread and every thread it starts afterwards.
    static void blockInProcess();
    // Lets them end the calling thread's process again, as when nobody listens for them.
    static void unblock();

    // Throws std::system_error when no signalfd can be made.
    explicit SessionSignals(QObject* parent = nullptr);
    ~SessionSignals() override;
    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;

Q_SIGNALS:
    void sessionEnding(int signal);

private:
    void read();

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tesseler
