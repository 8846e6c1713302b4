// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/NoticePipe.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tesseler {

NoticePipe::NoticePipe() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    read_ = ends[0];
    write_ = ends[1];
}

NoticePipe::~NoticePipe() {
    close(read_);
    close(write_);
}

void NoticePipe::post() const {
    // A full pipe already holds a notice; write() is safe on any thread.
    const char notice = 1;
    while (write(write_, &notice, 1) < 0 && errno == EINTR) {
    }
}

bool NoticePipe::take() const {
    bool any = false;
    char buffer[64];
    for (;;) {
        const ssize_t got = read(read_, buffer, sizeof buffer);
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return any; // empty (EAGAIN) or closed
    }
}

} // namespace tesseler
