// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DeviceRescanner.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

namespace tesseler {

DeviceRescanner::DeviceRescanner(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &DeviceRescanner::settled);
}

DeviceRescanner::~DeviceRescanner() {
    if (thread_.joinable())
        thread_.join();
}

void DeviceRescanner::schedule(std::chrono::milliseconds settle) {
    const auto left = std::chrono::milliseconds{settle_.isActive() ? settle_.remainingTime() : 0};
    settle_.start(std::max(left, settle));
}

void DeviceRescanner::rescanNow() {
    settle_.stop();
    settled();
}

void DeviceRescanner::settled() {
    if (running_) {
        again_ = true;
        return;
    }
    if (!hooks_.mayStart()) {
        settle_.start(midiSettle); // asked again until it may
        return;
    }
    start();
}

void DeviceRescanner::start() {
    if (thread_.joinable())
        thread_.join(); // the last one has posted its list and ends
    running_ = true;
    if (hooks_.started) {
        hooks_.started();
    }
    try {
        thread_ = std::jthread{[this] {
            std::optional<std::vector<DownloadDevice>> devices;
            try {
                devices = hooks_.find();
            } catch (const std::exception&) {
                // The list stays as it was; confirmation before a download guards it.
            }
            handOff_.post(
                [this, found = std::move(devices)]() mutable { finished(std::move(found)); });
        }};
    } catch (const std::system_error&) {
        running_ = false; // no thread: the list stays as it is until the next notice
    }
}

void DeviceRescanner::finished(std::optional<std::vector<DownloadDevice>> devices) {
    running_ = false;
    if (devices)
        hooks_.found(std::move(*devices));
    if (again_) {
        again_ = false;
        settled();
    }
}

} // namespace tesseler
