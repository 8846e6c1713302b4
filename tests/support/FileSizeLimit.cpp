// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileSizeLimit.h"

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace tesseler::test {

// Lowers only the soft limit and leaves the hard one, so that the destructor can raise it again
// without privileges.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("cannot read the file size limit");
    }
    softBefore_ = limit.rlim_cur;
    // Comes before the new limit, because SIGXFSZ ends the process by default.
    handlerBefore_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // A constructor that throws gets no destructor call, so the handler is put back here.
        std::signal(SIGXFSZ, handlerBefore_);
        throw std::runtime_error("cannot set the file size limit");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = softBefore_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handlerBefore_);
}

} // namespace tesseler::test
