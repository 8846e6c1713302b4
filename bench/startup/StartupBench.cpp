// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Time from the start of the main window's construction until it is shown (offscreen), first on a
// private JACK server without any keyboard, then with four same-named port pairs that never
// answer the identity request. Discovery waits 500 ms for every silent pair; probed side by side
// the four cost one such wait, so the second figure must stay within 1.2 x (first + 500 ms).
// For comparison it also times discovery alone with a port object for every port, side by side
// and one pair after the other.
//
//   tesseler_startup_bench [ROUNDS]     exit status 1 when the bound does not hold
#include "BackgroundOptions.h"
#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "WaitFor.h"
#include "WindowTiming.h"
#include "app/MainWindow.h"
#include "midi/KeyboardDiscovery.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"

#include <QApplication>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <jack/jack.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using bench::median;
using bench::medianOf;
using bench::waitFor;
using bench::windowShownMs;
using Millis = std::chrono::duration<double, std::milli>;

int run(int argc, char** argv, int rounds) {
    const bench::PrivateJackServer jackd{"tesseler-startup-bench-" + std::to_string(getpid())};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application{argc, argv};
    std::cout << std::fixed << std::setprecision(1);
    windowShownMs(); // fonts, styles and the embedded data are read once per process

    const double alone = medianOf("no keyboard", rounds, windowShownMs);

    std::vector<std::unique_ptr<test::ChildProcess>> silent;
    std::vector<std::string> names;
    for (int k = 1; k <= 4; ++k) {
        names.push_back("BenchSilent" + std::to_string(k));
        silent.push_back(std::make_unique<test::ChildProcess>(
            TESSELER_KEYBOARD_SIM,
            std::vector<std::string>{"--name", names.back(), "--identity", "none"},
            bench::backgroundOptions()));
    }
    waitFor(
        [&] {
            const auto inputs = MidiInput::deviceNames();
            return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
                return std::find(inputs.begin(), inputs.end(), name) != inputs.end();
            });
        },
        "the simulated keyboards");

    const double withSilent = medianOf("four silent pairs", rounds, windowShownMs);

    // For comparison, discovery alone: side by side with a port object for every port (what
    // other MIDI systems use), and the four pairs probed one after the other.
    std::vector<double> portObjectTimes;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        MidiFirmwareDownloader{MidiFirmwareDownloader::Probing::portObjects}.enumerateDevices();
        portObjectTimes.push_back(Millis{Clock::now() - start}.count());
    }
    const double withPortObjects = median(portObjectTimes);
    const auto inputs = MidiInput::deviceNames();
    const auto start = Clock::now();
    for (const auto& name : names) {
        const auto index = static_cast<std::uint32_t>(
            std::find(inputs.begin(), inputs.end(), name) - inputs.begin());
        KeyboardDiscovery::probe(index, index);
    }
    const Millis oneByOne = Clock::now() - start;

    const double bound = 1.2 * (alone + 500.0);
    const bool holds = withSilent <= bound;
    std::cout << "window shown, median of " << rounds << ": no keyboard " << alone
              << " ms, four silent pairs " << withSilent << " ms; bound 1.2 x (" << alone
              << " + 500) = " << bound << " ms: " << (holds ? "holds" : "DOES NOT HOLD") << '\n'
              << "discovery alone of the four silent pairs: side by side with port objects "
              << withPortObjects << " ms (median), one after the other " << oneByOne.count()
              << " ms\n";
    return holds ? 0 : 1;
}

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        return tesseler::run(argc, argv, rounds);
    } catch (const std::exception& e) {
        std::cerr << "tesseler_startup_bench: " << e.what() << '\n';
        return 2;
    }
}
