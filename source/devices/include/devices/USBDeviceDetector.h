// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "devices/UsbDeviceEvent.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace tesseler {

class UdevMonitor;

// Tells its listener when a watched USB device (the maker's vendor ID and an added product ID)
// arrives or is removed. Events come from a udev monitor whose descriptor the owner's event loop
// watches (it calls processPendingEvents() when readable). Everything runs on the owner's thread;
// no lock is taken.
class USBDeviceDetector {
public:
    class Listener {
    public:
        virtual void deviceArrived(std::int32_t vendorId, std::int32_t productId) = 0;
        virtual void deviceRemoved(std::int32_t vendorId, std::int32_t productId) = 0;

    protected:
        ~Listener() = default;
    };

    // The device monitor could not be started; code is the system's error number.
    struct RegisterNotificationFailure {
        std::uint32_t code;
    };

    using Product = std::pair<std::int32_t, std::int32_t>;

    // How long after a keyboard's USB arrival or removal its MIDI ports are best looked for: the
    // sound driver makes (or drops) them some time after the device itself.
    static constexpr std::chrono::milliseconds midiPortsDelay{1000};

    // Starts the monitor; throws RegisterNotificationFailure. The listener may be null.
    explicit USBDeviceDetector(Listener* listener);
    ~USBDeviceDetector();
    USBDeviceDetector(const USBDeviceDetector&) = delete;
    USBDeviceDetector& operator=(const USBDeviceDetector&) = delete;

    static std::int32_t vendorId();

    void addProduct(std::int32_t productId);
    const std::set<Product>& watchedDevices() const { return watched_; }

    // Descriptor to watch for readability.
    int fileDescriptor() const;
    // Reads and reports every event the monitor holds.
    void processPendingEvents();
    // Reports one udev event: "add" and "remove" of a whole USB device ("usb_device"), nothing
    // else.
    void onDeviceEvent(const UsbDeviceEvent& event);

private:
    enum class Change { arrived, removed };
    void report(Change change, Product ids);

    std::unique_ptr<UdevMonitor> monitor_;
    std::set<Product> watched_;
    Listener* listener_;
};

// Vendor and product of udev's PRODUCT property ("1d6b/2/515"); (0, 0) when unreadable.
USBDeviceDetector::Product parseProductProperty(std::string_view product);

} // namespace tesseler
