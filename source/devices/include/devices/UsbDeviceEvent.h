// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <string>

namespace tesseler {

// One USB device event as udev reports it.
struct UsbDeviceEvent {
    std::string action;  // "add", "remove", "bind", ...
    std::string devType; // "usb_device", "usb_interface", ...
    std::string product; // PRODUCT property: "vvvv/pppp/rrrr" in hexadecimal without leading zeros
};

} // namespace tesseler
