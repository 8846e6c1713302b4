// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadProgressListener.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesseler::test {

// Records every listener call as text ("started 6144", "progress 1024", "finished 1").
class ListenerRecorder final : public DownloadProgressListener {
public:
    void downloadStarted(std::int32_t total) override {
        events.push_back("started " + std::to_string(total));
    }
    void downloadProgress(std::int32_t done) override {
        events.push_back("progress " + std::to_string(done));
    }
    void downloadFinished(bool success) override {
        events.push_back(std::string("finished ") + (success ? "1" : "0"));
    }

    // What a download of `total` bytes whose first `accepted` frames were accepted reports.
    static std::vector<std::string> expected(std::int32_t total, std::int32_t accepted,
                                             bool success) {
        std::vector<std::string> out{"started " + std::to_string(total)};
        for (std::int32_t i = 1; i <= accepted; ++i)
            out.push_back("progress " + std::to_string(i * 1024));
        out.push_back(std::string("finished ") + (success ? "1" : "0"));
        return out;
    }

    std::vector<std::string> events;
};

} // namespace tesseler::test
