// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "SilentPrompts.h"
#include "app/MainWindow.h"

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

// What the benchmarks that start the window time, and how they sum up their rounds.
namespace tesseler::bench {

// One start of the window with the MIDI platform on a fresh user folder; milliseconds from the
// start of its construction until it is exposed.
inline double windowShownMs() {
    using Clock = std::chrono::steady_clock;
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot make a user folder");
    const auto start = Clock::now();
    MainWindow::Options options;
    options.userFolder = folder.path().toStdString();
    options.prompts = std::make_shared<SilentPrompts>();
    MainWindow window{std::move(options)};
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 30000))
        throw std::runtime_error("the window was never shown");
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    window.hide();
    return took.count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of `rounds` measures, each printed as it is taken.
template <typename Measure> double medianOf(const char* what, int rounds, Measure measure) {
    std::vector<double> times;
    for (int round = 1; round <= rounds; ++round) {
        times.push_back(measure());
        std::cout << "  " << what << ", round " << round << ": " << times.back() << " ms"
                  << std::endl;
    }
    return median(times);
}

} // namespace tesseler::bench
