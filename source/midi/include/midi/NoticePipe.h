// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

namespace tesseler {

// A pipe that carries notices from any thread to one that waits for its descriptor to become
// readable (poll, a QSocketNotifier). Notices that come before the last was taken are one.
//
// Threads: post() from any thread, even one that may take no lock; the rest on the reading thread.
class NoticePipe {
public:
    // Throws std::system_error when no pipe can be made.
    NoticePipe();
    ~NoticePipe();
    NoticePipe(const NoticePipe&) = delete;
    NoticePipe& operator=(const NoticePipe&) = delete;

    // Readable while a notice waits.
    int fileDescriptor() const { return read_; }
    void post() const;
    // True when a notice waited; none waits afterwards.
    bool take() const;

private:
    int read_ = -1;
    int write_ = -1;
};

} // namespace tesseler
