// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadSignals.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>

namespace tesseler {

void DownloadSignals::ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void DownloadSignals::say(std::string_view text) const {
    // A progress bar may be half drawn on the same terminal.
    std::string line = isatty(messages_) != 0 ? "\n" : "";
    line += text;
    std::string_view rest{line};
    while (!rest.empty()) {
        const ssize_t written = write(messages_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace tesseler
