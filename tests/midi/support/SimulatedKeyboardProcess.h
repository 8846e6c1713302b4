// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ChildProcess.h"
#include "TempFolder.h"
#include "firmware/DownloadDevice.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tesseler::test {

// tesseler-keyboard-sim running as its own process on the tests' JACK server, under a name of
// its own, with its image and counts written to a private folder when it stops.
class SimulatedKeyboardProcess {
public:
    // Starts the simulator with the extra options and waits until its ports are listed;
    // throws std::runtime_error when the program is missing or its ports never appear.
    explicit SimulatedKeyboardProcess(const std::vector<std::string>& options = {},
                                      std::string name = {});
    // Stops it as stop() does when it still runs: a client that vanishes without closing stalls
    // a synchronous JACK server for a while.
    ~SimulatedKeyboardProcess();
    SimulatedKeyboardProcess(const SimulatedKeyboardProcess&) = delete;
    SimulatedKeyboardProcess& operator=(const SimulatedKeyboardProcess&) = delete;

    const std::string& name() const { return name_; }
    // Its current MIDI input and output indexes (-1 when not listed).
    std::int32_t inputIndex() const;
    std::int32_t outputIndex() const;
    DownloadDevice device(std::int32_t model = 2) const;

    // SIGTERM, then waits for it; returns its exit status.
    int stop();
    // SIGKILL, as a keyboard unplugged.
    void kill();
    // SIGSTOP, then SIGCONT after `length`: its cycles stall as on a machine that stalls.
    void pause(std::chrono::milliseconds length);

    // The counts it wrote when it stopped ("frames_accepted" ...); missing keys read 0.
    std::uint64_t count(const std::string& key) const;
    // The image it received, as written when it stopped.
    std::vector<std::uint8_t> image() const;
    std::string output() const;

    static std::filesystem::path program();

private:
    TempFolder dir_;
    std::string name_;
    std::unique_ptr<ChildProcess> process_;
    std::map<std::string, std::uint64_t> counts_;
};

// Polls until `done` holds or `timeout` passes; true when it held.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds{20});

// The whole text of a file; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);

} // namespace tesseler::test
