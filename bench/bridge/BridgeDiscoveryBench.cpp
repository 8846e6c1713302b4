// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window's start-up (from the start of its construction until it is shown, offscreen) and a
// whole run of `tesseler devices`, first on a private JACK server without any device, then with
// eight devices behind one bridge client, their ports named as a2j names them, that never answer
// the identity request. Each device has a name of its own, so discovery asks the eight side by
// side and waits 500 ms once: each figure must stay within 1.2 x (its figure without a device +
// 500 ms). For comparison it times `tesseler devices` with eight silent devices that nothing
// tells apart, where every pairing of the bridge's ports is asked, those sharing no port side by
// side.
//
//   tesseler_bridge_bench [ROUNDS]     exit status 1 when a bound does not hold
#include "BackgroundOptions.h"
#include "BridgeClient.h"
#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "WindowTiming.h"
#include "app/MainWindow.h"
#include "midi/MidiInput.h"

#include <QApplication>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using bench::medianOf;
using bench::windowShownMs;
using test::BridgeClient;

constexpr std::size_t silentDevices = 8;

double devicesCommandMs() {
    const test::TempFolder folder;
    const auto start = Clock::now();
    test::ChildProcess command{TESSELER_CLI,
                               {"--user-folder", folder.path().string(), "devices"},
                               bench::backgroundOptions()};
    if (command.wait(std::chrono::minutes{5}) != 0)
        throw std::runtime_error("tesseler devices failed");
    return Millis{Clock::now() - start}.count();
}

std::unique_ptr<BridgeClient> silentBridge(BridgeClient::Naming naming) {
    std::vector<BridgeClient::Device> devices;
    for (std::size_t k = 1; k <= silentDevices; ++k)
        devices.push_back({"Silent" + std::to_string(k), 0});
    auto bridge = std::make_unique<BridgeClient>(std::move(devices), naming);
    bench::waitFor(
        [&] {
            const auto inputs = MidiInput::deviceNames();
            for (std::size_t k = 0; k < silentDevices; ++k)
                if (std::find(inputs.begin(), inputs.end(), bridge->deviceName(k)) == inputs.end())
                    return false;
            return true;
        },
        "the bridge's ports");
    return bridge;
}

bool report(const char* what, double alone, double withBridge) {
    const double bound = 1.2 * (alone + 500.0);
    const bool holds = withBridge <= bound;
    std::cout << what << ": no device " << alone << " ms, eight silent bridged devices "
              << withBridge << " ms; bound 1.2 x (" << alone << " + 500) = " << bound
              << " ms: " << (holds ? "holds" : "DOES NOT HOLD") << '\n';
    return holds;
}

int run(int argc, char** argv, int rounds) {
    const bench::PrivateJackServer jackd{"tesseler-bridge-bench-" + std::to_string(getpid())};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application{argc, argv};
    std::cout << std::fixed << std::setprecision(1);
    windowShownMs(); // fonts, styles and the embedded data are read once per process
    devicesCommandMs();

    const double windowAlone = medianOf("window, no device", rounds, windowShownMs);
    const double devicesAlone = medianOf("devices, no device", rounds, devicesCommandMs);

    auto bridge = silentBridge(BridgeClient::Naming::a2j);
    const double windowBridged = medianOf("window, eight silent", rounds, windowShownMs);
    const double devicesBridged = medianOf("devices, eight silent", rounds, devicesCommandMs);
    bridge.reset();

    bridge = silentBridge(BridgeClient::Naming::systemWithoutAliases);
    const double devicesUnnamed =
        medianOf("devices, eight silent without names", std::min(rounds, 3), devicesCommandMs);
    bridge.reset();

    std::cout << "median of " << rounds << " rounds\n";
    const bool window = report("window shown", windowAlone, windowBridged);
    const bool devices = report("tesseler devices", devicesAlone, devicesBridged);
    std::cout << "tesseler devices with eight silent devices that nothing tells apart (nine "
                 "ports out and eight in of one name: 72 pairings in nine rounds): "
              << devicesUnnamed << " ms\n";
    return window && devices ? 0 : 1;
}

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        return tesseler::run(argc, argv, rounds);
    } catch (const std::exception& e) {
        std::cerr << "tesseler_bridge_bench: " << e.what() << '\n';
        return 2;
    }
}
