// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "firmware/DownloadOutcome.h"

namespace tesseler {

// Hears how a download that sent its first frame ended, so that what each keyboard holds can be
// told later. Called once, on the thread that ran FirmwareDownloader::download, after the ports
// were closed. Whatever it throws is dropped: a record never fails a download.
class DownloadRecorder {
public:
    virtual ~DownloadRecorder() = default;
    virtual void downloadEnded(const DownloadDevice& device, const DownloadOutcome& outcome) = 0;

protected:
    DownloadRecorder() = default;
    DownloadRecorder(const DownloadRecorder&) = default;
    DownloadRecorder& operator=(const DownloadRecorder&) = default;
};

} // namespace tesseler
