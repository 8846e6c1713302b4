// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "devices/USBDeviceDetector.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace tesseler {
namespace {

// Feeds hand-made device events to USBDeviceDetector and checks what its listener hears, so no
// hardware is needed. A Report is one callback with its vendor and product; RecordingListener
// keeps them in order, and the defaulted comparison lets a test check the whole list at once. The
// fixture registers one watched product before each test. The remaining tests run a detector
// without a listener, one whose monitor cannot start, and the parser for product strings of the
// form the events carry.
struct Report {
    std::string kind;
    std::int32_t vendor;
    std::int32_t product;
    bool operator==(const Report&) const = default;
};

class RecordingListener : public USBDeviceDetector::Listener {
public:
    void deviceArrived(std::int32_t vendor, std::int32_t product) override {
        reports.push_back({"arrived", vendor, product});
    }
    void deviceRemoved(std::int32_t vendor, std::int32_t product) override {
        reports.push_back({"removed", vendor, product});
    }
    std::vector<Report> reports;
};

// Lower case without padding, as the product strings have it: 0x0A01 gives "a01".
std::string hex(std::int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    return buffer;
}

class USBDeviceDetectorTest : public ::testing::Test {
protected:
    static constexpr std::int32_t watchedProduct = 0x0A01;
    const std::int32_t vendor = USBDeviceDetector::vendorId();
    const std::string product = hex(vendor) + "/" + hex(watchedProduct) + "/100";
    // Declared before the detector, which is given its address, and so destroyed after it.
    RecordingListener listener;
    USBDeviceDetector detector{&listener};

    void SetUp() override { detector.addProduct(watchedProduct); }
};

TEST_F(USBDeviceDetectorTest, ReportsOnlyWholeWatchedDevicesBeingAddedOrRemoved) {
    struct Case {
        UsbDeviceEvent event;
        std::vector<Report> expected;
    };
    const std::string otherVendor = hex(vendor + 1) + "/" + hex(watchedProduct) + "/100";
    const std::string otherProduct = hex(vendor) + "/" + hex(watchedProduct + 1) + "/100";
    // An interface event carries the same product string as its device, so taking it too would
    // report one device more than once. "bind" and "change" concern a device that is already
    // there.
    const Case cases[] = {
        {{"add", "usb_device", product}, {{"arrived", vendor, watchedProduct}}},
        {{"remove", "usb_device", product}, {{"removed", vendor, watchedProduct}}},
        {{"bind", "usb_device", product}, {}},
        {{"change", "usb_device", product}, {}},
        {{"add", "usb_interface", product}, {}},
        {{"add", "", product}, {}},
        {{"add", "usb_device", otherVendor}, {}},
        {{"add", "usb_device", otherProduct}, {}},
        {{"add", "usb_device", ""}, {}},
        {{"add", "usb_device", "zz/101/100"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.action + " " + c.event.devType + " " + c.event.product);
        listener.reports.clear();
        detector.onDeviceEvent(c.event);
        EXPECT_EQ(listener.reports, c.expected);
    }
}

TEST_F(USBDeviceDetectorTest, AddingAProductTwiceReportsItOnce) {
    detector.addProduct(watchedProduct);
    detector.addProduct(0x0A02);
    // The repeated product adds no entry: 0x0A01 and 0x0A02 make two.
    EXPECT_EQ(detector.watchedDevices().size(), 2u);
    detector.onDeviceEvent({"add", "usb_device", product});
    EXPECT_EQ(listener.reports.size(), 1u);
}

TEST(USBDeviceDetector, WithoutListenerReportsNothingAndMonitorIsReadableWithoutBlocking) {
    USBDeviceDetector detector(nullptr);
    detector.addProduct(0x0A01);
    // This event matches the watched product, so it gets as far as reporting, where the null
    // listener matters.
    detector.onDeviceEvent({"add", "usb_device", hex(USBDeviceDetector::vendorId()) + "/a01/1"});
    EXPECT_GE(detector.fileDescriptor(), 0);
    detector.processPendingEvents(); // must return at once with nothing pending
}

// With no descriptor left for the monitor's socket, the detector says so with the error number.
TEST(USBDeviceDetector, MonitorThatCannotStartThrowsRegisterNotificationFailure) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Below the lowest free descriptor every number is taken.
    const int lowestFree = dup(0);
    // dup returns the lowest free number; closing it again frees that number for the limit below.
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    // The limit is one above the highest number allowed. If 5 is the lowest free, a limit of 5
    // permits 0 to 4, which are all taken. Only the soft limit is lowered, so it can be raised
    // again.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Stays empty if the constructor does not throw.
    std::optional<std::uint32_t> code;
    try {
        USBDeviceDetector detector(nullptr);
    } catch (const USBDeviceDetector::RegisterNotificationFailure& failure) {
        code = failure.code;
    }
    // Restored before the result is checked: a failed check returns at once, and the limit holds
    // for the whole process, later tests included.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, static_cast<std::uint32_t>(EMFILE));
}

// Two fields are enough, but a missing product, a zero vendor or a stray character gives 0 for
// both: "1x" is not read as 1.
TEST(ParseProductProperty, ReadsHexWithoutLeadingZeros) {
    EXPECT_EQ(parseProductProperty("1d6b/2/515"), std::make_pair(0x1D6B, 0x2));
    EXPECT_EQ(parseProductProperty("1d6b/c01"), std::make_pair(0x1D6B, 0xC01));
    EXPECT_EQ(parseProductProperty("1d6b"), std::make_pair(0, 0));
    EXPECT_EQ(parseProductProperty("0/101/1"), std::make_pair(0, 0));
    EXPECT_EQ(parseProductProperty("1d6b/1x/1"), std::make_pair(0, 0));
}

} // namespace
} // namespace tesseler
