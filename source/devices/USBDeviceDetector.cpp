// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "devices/USBDeviceDetector.h"

#include "UdevMonitor.h"
#include "firmware/KeyboardSettings.h"

#include <charconv>

namespace tesseler {

namespace {

// Turns udev events into arrival and removal calls for the watched vendor and product pairs. The
// owner drains the monitor through processPendingEvents, which hands each event to onDeviceEvent;
// whole-device additions and removals have their PRODUCT text parsed and go to report, which looks
// the pair up before calling the listener. A product has to be added before its event is
// processed, since an unwatched event is dropped and not kept for later. A monitor that cannot be
// opened surfaces as the detector's own failure type.
std::unique_ptr<UdevMonitor> openMonitor() {
    try {
        return std::make_unique<UdevMonitor>();
    } catch (const UdevMonitor::Error& e) {
        throw USBDeviceDetector::RegisterNotificationFailure{static_cast<std::uint32_t>(e.code)};
    }
}

std::int32_t hexNumber(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first non-digit without an error, so the end is compared too: "1d6x"
    // gives 0, not 0x1d6.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return 0;
    }
    return value;
}

} // namespace

USBDeviceDetector::Product parseProductProperty(std::string_view product) {
    const std::size_t first = product.find('/');
    if (first == std::string_view::npos) {
        return {0, 0};
    }
    const std::size_t second = product.find('/', first + 1);
    const std::int32_t vendor = hexNumber(product.substr(0, first));
    // For "1d6b/2/515" the slashes are at 4 and 6, so one character, "2", is taken. Without a
    // second slash the model runs to the end of the text.
    const std::int32_t model = hexNumber(product.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    if (vendor == 0 || model == 0) {
        return {0, 0};
    }
    return {vendor, model};
}

USBDeviceDetector::USBDeviceDetector(Listener* listener)
    : monitor_(openMonitor()), listener_(listener) {}

USBDeviceDetector::~USBDeviceDetector() = default;

std::int32_t USBDeviceDetector::vendorId() {
    return KeyboardSettings::usbVendorId;
}

void USBDeviceDetector::addProduct(std::int32_t productId) {
    watched_.emplace(vendorId(), productId);
}

int USBDeviceDetector::fileDescriptor() const {
    return monitor_->fileDescriptor();
}

void USBDeviceDetector::processPendingEvents() {
    // Several events can be queued behind one readable signal, so this reads until the monitor has
    // none left.
    while (auto event = monitor_->receive()) {
        onDeviceEvent(*event);
    }
}

void USBDeviceDetector::onDeviceEvent(const UsbDeviceEvent& event) {
    if (event.devType != "usb_device") {
        return;
    }
    if (event.action == "add") {
        report(Change::arrived, parseProductProperty(event.product));
    } else if (event.action == "remove") {
        report(Change::removed, parseProductProperty(event.product));
    }
}

void USBDeviceDetector::report(Change change, Product ids) {
    if (!watched_.contains(ids) || listener_ == nullptr) {
        return;
    }
    if (change == Change::arrived) {
        listener_->deviceArrived(ids.first, ids.second);
    } else {
        listener_->deviceRemoved(ids.first, ids.second);
    }
}

} // namespace tesseler
