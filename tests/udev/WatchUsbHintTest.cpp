// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// `tesseler devices --watch` hears USB keyboards come and go through libudev: here umockdev fakes
// the USB devices and their events (the test runs under umockdev-wrapper, which its children
// inherit), on the tests' JACK server with a simulated keyboard, so the hint path is held on a
// machine without USB or kernel sound. A look at the keyboards shows as the identity request the
// watch's trace prints, answered.
#include "ChildProcess.h"
#include "SimulatedKeyboardProcess.h"
#include "TempFolder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <umockdev.h>

namespace tesseler::test {
namespace {

using Clock = std::chrono::steady_clock;

// A umockdev test bed with USB devices in it; the process must run under umockdev-wrapper.
class FakeUsb {
public:
    FakeUsb() : bed_(umockdev_testbed_new()) {}
    ~FakeUsb() { g_object_unref(bed_); }
    FakeUsb(const FakeUsb&) = delete;
    FakeUsb& operator=(const FakeUsb&) = delete;

    // A USB device as the kernel announces it ("PRODUCT" is vendor/product/release in hex);
    // returns its sysfs path.
    std::string add(const char* name, const char* product) {
        gchar* path =
            umockdev_testbed_add_device(bed_, "usb", name, nullptr, "idVendor", "0", nullptr,
                                        "DEVTYPE", "usb_device", "PRODUCT", product, nullptr);
        std::string text = path;
        g_free(path);
        return text;
    }
    void event(const std::string& path, const char* action) {
        umockdev_testbed_uevent(bed_, path.c_str(), action);
    }

private:
    UMockdevTestbed* bed_;
};

class WatchUsbHint : public testing::Test {
protected:
    std::size_t looks() const {
        const std::string err = readText(dir.path() / "watch.err");
        // The keyboard's identity reply: a look that ended.
        const std::string request = "<- " + keyboard.name() + ": F0 7E ";
        std::size_t count = 0;
        for (auto at = err.find(request); at != std::string::npos; at = err.find(request, at + 1))
            ++count;
        return count;
    }

    TempFolder dir;
    SimulatedKeyboardProcess keyboard;
    FakeUsb usb;
};

// Our vendor with a product of ours makes the watch look again, about the settle delay (1 s)
// after the event; another vendor, or a product not ours, does not.
TEST_F(WatchUsbHint, OurKeyboardsArrivalAndRemovalMakeTheWatchLookAgain) {
    ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr) << "run under umockdev-wrapper";
    const auto ours = usb.add("tavrin", "3a7f/101/100");
    const auto otherVendor = usb.add("other-vendor", "1234/101/100");
    const auto otherProduct = usb.add("other-product", "3a7f/999/100");

    std::filesystem::create_directory(dir.path() / "user"); // --user-folder names an existing one
    ChildProcess::Options options;
    options.out = ChildProcess::Output::toFile(dir.path() / "watch.out");
    options.err = ChildProcess::Output::toFile(dir.path() / "watch.err");
    options.stopSignal = SIGTERM;
    ChildProcess watch{
        TESSELER_CLI,
        {"--user-folder", (dir.path() / "user").string(), "--verbose", "devices", "--watch"},
        options};
    ASSERT_TRUE(waitUntil([&] {
        return readText(dir.path() / "watch.err").find("watching") != std::string::npos;
    })) << readText(dir.path() / "watch.err");
    ASSERT_EQ(looks(), 1u) << "the first look";

    usb.event(otherVendor, "add");
    usb.event(otherProduct, "add");
    std::this_thread::sleep_for(std::chrono::seconds{3});
    EXPECT_EQ(looks(), 1u) << "another vendor's or product's device is no keyboard of ours";

    std::size_t expected = 1;
    for (const char* action : {"add", "remove"}) {
        SCOPED_TRACE(action);
        const auto sent = Clock::now();
        usb.event(ours, action);
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return looks() == expected; }))
            << readText(dir.path() / "watch.err");
        const std::chrono::duration<double> after = Clock::now() - sent;
        std::cout << "figure: looked again " << after.count() << " s after the USB " << action
                  << '\n';
        EXPECT_GE(after.count(), 0.9) << "the sound driver's ports are given time to follow";
    }
    EXPECT_EQ(readText(dir.path() / "watch.out"),
              "added: " + keyboard.name() + "  model 2 (Olvane)\n")
        << "the keyboard stayed; nothing else to say";

    // How the watch ends is the e2e case's: under umockdev's preloaded library with a JACK
    // client, SIGINT and SIGTERM end it by their default action, which they do not without it.
    watch.signal(SIGTERM);
    EXPECT_TRUE(watch.wait(std::chrono::seconds{30})) << "the watch did not end";
}

} // namespace
} // namespace tesseler::test
