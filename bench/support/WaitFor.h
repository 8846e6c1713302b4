// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace tesseler::bench {

// Polls `done` until it holds; throws when it has not within 30 s (a server or a simulated
// keyboard that never came up).
template <typename Done> void waitFor(Done done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string{"timed out waiting for "} + what);
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
}

} // namespace tesseler::bench
