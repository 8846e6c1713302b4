// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadProgressListener.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tesseler {

// Shows a download's progress: a bar redrawn in place on a terminal, one percentage line per
// change otherwise. Remembers how the download ended. Output that can no longer be written (a
// closed pipe, a full disk) is given up at the first failed write, so that the download goes on;
// outputLost() says so afterwards. Used on the thread that runs the download.
class DownloadProgressPrinter final : public DownloadProgressListener {
public:
    DownloadProgressPrinter(std::ostream& out, bool terminal);

    void downloadStarted(std::int32_t total) override;
    void downloadProgress(std::int32_t done) override;
    void downloadFinished(bool success) override;

    bool started() const { return started_; }
    bool finished() const { return finished_; }
    bool succeeded() const { return success_; }
    bool outputLost() const { return lost_; }
    // The system's words for the write that failed ("Broken pipe"); empty when it did not say.
    const std::string& lossReason() const { return lossReason_; }

    // current × 100 / total, truncated; 100 for a total of 0.
    static int percentage(std::int64_t current, std::int64_t total);

private:
    void show(std::int32_t current);
    // After each write: a failed one ends the output for good.
    void checkWritten();

    std::ostream& out_;
    bool terminal_;
    std::int32_t total_ = 0;
    int shown_ = -1;
    bool started_ = false;
    bool finished_ = false;
    bool success_ = false;
    bool lost_ = false;
    std::string lossReason_;
};

} // namespace tesseler
