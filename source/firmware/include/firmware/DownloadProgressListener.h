// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>

namespace tesseler {

// Hears how a download goes. Every call comes on the thread that runs
// FirmwareDownloader::download. The owner deletes the implementing object by its own type.
class DownloadProgressListener {
public:
    // The keyboard's loader is ready; total is the number of image bytes.
    virtual void downloadStarted(std::int32_t total) = 0;
    // A frame was accepted; done is the number of image bytes accepted so far.
    virtual void downloadProgress(std::int32_t done) = 0;
    // The download ended, after the ports were closed; true only when every frame was accepted.
    virtual void downloadFinished(bool success) = 0;

protected:
    DownloadProgressListener() = default;
    DownloadProgressListener(const DownloadProgressListener&) = default;
    DownloadProgressListener& operator=(const DownloadProgressListener&) = default;
    ~DownloadProgressListener() = default;
};

} // namespace tesseler
