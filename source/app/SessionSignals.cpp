// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SessionSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace tesseler {

namespace {

// Turns SIGTERM and SIGHUP into a Qt signal by way of a signalfd watched by a socket notifier. The
// one signal set here serves blocking, unblocking and the descriptor, so the three cannot drift
// apart. Blocking has to come first: a signal that is not blocked takes its default action instead
// of waiting to be read.
sigset_t sessionSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void SessionSignals::blockInProcess() {
    const sigset_t set = sessionSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SessionSignals::unblock() {
    const sigset_t set = sessionSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SessionSignals::SessionSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = sessionSignals();
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionSignals::read);
}

SessionSignals::~SessionSignals() {
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(fd_);
}

void SessionSignals::read() {
    signalfd_siginfo info{};
    // Several signals may be waiting at one activation; the descriptor is non-blocking, so the
    // loop ends when none is left.
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        Q_EMIT sessionEnding(static_cast<int>(info.ssi_signo));
    }
}

} // namespace tesseler
