// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "devices/UsbDeviceEvent.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct udev;
struct udev_monitor;

namespace tesseler {

// A libudev monitor of the "usb" subsystem. Its descriptor is non-blocking; the owner watches it
// in its event loop and calls receive() when it is readable. Not thread-safe: one thread owns it.
class UdevMonitor {
public:
    class Error : public std::runtime_error {
    public:
        Error(const std::string& what, int errorCode) : std::runtime_error(what), code(errorCode) {}
        int code;
    };

    // Throws UdevMonitor::Error when udev or its netlink socket cannot be set up.
    UdevMonitor();
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int fileDescriptor() const;
    // The next pending event; nothing when none is waiting.
    std::optional<UsbDeviceEvent> receive();

private:
    struct UdevDeleter {
        void operator()(udev* u) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* m) const;
    };
    std::unique_ptr<udev, UdevDeleter> udev_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
};

} // namespace tesseler
