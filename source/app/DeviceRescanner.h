// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "GuiHandOff.h"
#include "devices/USBDeviceDetector.h"
#include "firmware/DownloadDevice.h"
#include "midi/MidiDeviceWatch.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tesseler {

// Finds the keyboards again in the background, so that the window's list follows the hardware.
//
// A notice (the MIDI system's, a USB arrival or removal) starts a short settle delay, and each
// further notice within it lengthens it to its own, so that a burst (a bridge registering a
// device's ports one by one, a keyboard's USB arrival followed by its MIDI ports) makes one
// discovery. Rescan starts one at once. A discovery runs on a thread of its own and hands its
// list to the GUI thread (`found`); a notice that comes meanwhile makes one more after it. None
// starts while `mayStart` says no (a download being prepared or running uses the platform then):
// it is put off until it says yes.
//
// Threads: everything runs on the GUI thread but `find`, which runs on the discovery's thread and
// is the only user of what it reaches meanwhile. The list comes back through the hand-off
// (GuiHandOff). The destructor waits for a running discovery; a list handed over meanwhile is
// dropped.
class DeviceRescanner : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<std::vector<DownloadDevice>()> find;
        std::function<bool()> mayStart;
        std::function<void(std::vector<DownloadDevice>)> found;
        // A discovery begins (GUI thread); may be empty.
        std::function<void()> started = {};
    };

    // After the MIDI system said a device's ports came or went, and after a USB arrival or
    // removal.
    static constexpr auto midiSettle = MidiDeviceWatch::settle;
    static constexpr auto usbSettle = USBDeviceDetector::midiPortsDelay;

    explicit DeviceRescanner(Hooks hooks, QObject* parent = nullptr);
    ~DeviceRescanner() override;
    DeviceRescanner(const DeviceRescanner&) = delete;
    DeviceRescanner& operator=(const DeviceRescanner&) = delete;

    void schedule(std::chrono::milliseconds settle);
    void rescanNow();
    // A discovery runs: the list may change under whoever reads it.
    bool running() const { return running_; }

private:
    void settled();
    void start();
    // Nothing when the discovery failed: the list stays as it was.
    void finished(std::optional<std::vector<DownloadDevice>> devices);

    Hooks hooks_;
    QTimer settle_;
    bool running_ = false;
    bool again_ = false;
    // Declared before the thread, so that it outlives it.
    GuiHandOff handOff_;
    std::jthread thread_;
};

} // namespace tesseler
