// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "devices/DeviceName.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

struct NameCase {
    const char16_t* name;
    std::int32_t vendor;
    std::int32_t product;
};

TEST(ParseDeviceName, ReadsVendorAndProductFields) {
    const NameCase cases[] = {
        {u"\\\\?\\USB#VID_1A2B&PID_0101#5&2a1c&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 0x1A2B,
         0x0101},
        {u"\\\\?\\usb#vid_1a2b&pid_0c0d#serial", 0x1A2B, 0x0C0D},
        {u"\\\\?\\USB#Vid_1a2B&Pid_00fF#x", 0x1A2B, 0x00FF},
        // Five digits: only four are read.
        {u"USB#VID_12345&PID_0101", 0x1234, 0x0101},
        // A short vendor field still skips four characters, so the product tag is cut.
        {u"USB#VID_12&PID_0101", 0, 0},
        {u"USB#VID_12&&PID_0101", 0x12, 0x0101},
        {u"USB#VID_1A2B&PID_7", 0x1A2B, 0x7},
        // Product searched only after the vendor field.
        {u"USB#PID_0101&VID_1A2B", 0, 0},
        {u"USB#VID_0000&PID_0101", 0, 0},
        {u"USB#VID_1A2B&PID_0000", 0, 0},
        {u"USB#VID_&PID_0101", 0, 0},
        {u"USB#VID_XYZW&PID_0101", 0, 0},
        {u"USB#VID_1A2B", 0, 0},
        {u"HID#something", 0, 0},
        {u"", 0, 0},
        // Non-ASCII text is no part of a tag or field.
        {u"USB#VID_1A\u00e92B&PID_0101", 0x1A, 0x0101},
    };
    for (const auto& c : cases) {
        const std::u16string name(c.name);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const auto [vendor, product] = parseDeviceName(name);
        EXPECT_EQ(vendor, c.vendor);
        EXPECT_EQ(product, c.product);
    }
}

TEST(FindHexField, ReturnsPositionFourPastTheTagEvenAtTheEnd) {
    auto field = findHexField("AB_12", "AB_", 0);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, 0x12);
    EXPECT_EQ(field->end, 7u);

    field = findHexField("VID_12&P", "VID_", 0);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, 0x12);

    field = findHexField("X_1 X_2", "X_", 1);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, 2);

    EXPECT_FALSE(findHexField("X_1", "X_", 1));
    EXPECT_FALSE(findHexField("X_", "X_", 0));
}

} // namespace
} // namespace tesseler
