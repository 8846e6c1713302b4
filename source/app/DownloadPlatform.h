#pragma once

#include "DownloadDevice.h"
#include "FirmwareDownloader.h"

#include <memory>
#include <string>

namespace tesseler {

// The MIDI download platform the window uses by default.
std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform();

// The name the device list shows for a keyboard: its MIDI output port's device name.
std::string downloadDeviceName(const DownloadDevice& device);

} // namespace tesseler
