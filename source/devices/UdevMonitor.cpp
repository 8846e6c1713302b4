// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "UdevMonitor.h"

#include <cerrno>
#include <libudev.h>

namespace tesseler {

namespace {

// Owns a libudev netlink monitor and turns each device it receives into an event of plain strings.
// The constructor makes the context, then the monitor, sets the filter and only then enables
// receiving; a step that fails throws, and the handles made so far are released. A text that udev
// does not supply becomes an empty string.
std::string textOf(const char* value) {
    return value != nullptr ? value : "";
}

} // namespace

void UdevMonitor::UdevDeleter::operator()(udev* u) const {
    udev_unref(u);
}

void UdevMonitor::MonitorDeleter::operator()(udev_monitor* m) const {
    udev_monitor_unref(m);
}

UdevMonitor::UdevMonitor() {
    udev_.reset(udev_new());
    if (!udev_) {
        throw Error("udev_new failed", errno);
    }
    monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
    if (!monitor_) {
        throw Error("cannot open the udev netlink monitor", errno);
    }
    // Without a devtype, interface events pass as well as those of whole devices, so the reader of
    // the events has to tell them apart.
    if (int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", nullptr);
        rc < 0) {
        // These calls return a negative error number, so -12 is stored as 12.
        throw Error("cannot filter the udev monitor on usb", -rc);
    }
    if (int rc = udev_monitor_enable_receiving(monitor_.get()); rc < 0) {
        throw Error("cannot start the udev monitor", -rc);
    }
}

UdevMonitor::~UdevMonitor() = default;

int UdevMonitor::fileDescriptor() const {
    return udev_monitor_get_fd(monitor_.get());
}

std::optional<UsbDeviceEvent> UdevMonitor::receive() {
    udev_device* device = udev_monitor_receive_device(monitor_.get());
    if (device == nullptr) {
        return std::nullopt;
    }
    UsbDeviceEvent event{textOf(udev_device_get_action(device)),
                         textOf(udev_device_get_devtype(device)),
                         textOf(udev_device_get_property_value(device, "PRODUCT"))};
    // The texts belong to the device, so it is released only after they are copied.
    udev_device_unref(device);
    return event;
}

} // namespace tesseler
