// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "cli/DownloadProgressPrinter.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace tesseler {

namespace {
constexpr int barWidth = 40;
}

// Progress goes to out as a bar redrawn in place when terminal is true, else as one line per new
// percentage.
DownloadProgressPrinter::DownloadProgressPrinter(std::ostream& out, bool terminal)
    : out_(out), terminal_(terminal) {}

// Rounds down, so 199 of 200 gives 99 and 100 waits for the last byte. The 64-bit parameters keep
// current * 100 from overflowing for 32-bit byte counts.
int DownloadProgressPrinter::percentage(std::int64_t current, std::int64_t total) {
    if (total <= 0)
        return 100;
    return static_cast<int>(current * 100 / total);
}

void DownloadProgressPrinter::downloadStarted(std::int32_t total) {
    started_ = true;
    total_ = total;
    show(0);
}

void DownloadProgressPrinter::downloadProgress(std::int32_t done) {
    show(done);
}

void DownloadProgressPrinter::downloadFinished(bool success) {
    finished_ = true;
    success_ = success;
    if (lost_)
        return;
    // Cleared so that checkWritten() cannot take an older error for the reason of this write's
    // failure.
    errno = 0;
    if (terminal_)
        out_ << '\n';
    out_ << std::flush;
    checkWritten();
}

void DownloadProgressPrinter::show(std::int32_t current) {
    const int percent = percentage(current, total_);
    // Many byte counts share one percentage; only a new one is written, and nothing more once the
    // output is lost.
    if (percent == shown_ || lost_)
        return;
    shown_ = percent;
    errno = 0;
    if (!terminal_) {
        out_ << percent << "%\n" << std::flush;
    } else {
        // At 50 percent, 20 of the 40 cells are filled.
        const int filled = percent * barWidth / 100;
        out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(barWidth - filled), '.') << "] " << percent
             << '%' << std::flush;
    }
    checkWritten();
}

void DownloadProgressPrinter::checkWritten() {
    if (out_)
        return;
    // Read before other calls can change it; when it is 0, the loss is recorded without a reason.
    const int error = errno;
    lost_ = true;
    if (error != 0)
        lossReason_ = std::strerror(error);
}

} // namespace tesseler
