#pragma once

#include "DownloadDevice.h"
#include "FirmwareDownloader.h"
#include "MidiSystem.h"

#include <memory>
#include <string>

namespace tesseler {

// The MIDI download platform the window uses by default, on the program's MIDI system (or, without
// one, on a MIDI system of its own).
std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform();
std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform(MidiSystem& midi);

// The name the device list shows for a keyboard: its MIDI output port's device name.
std::string downloadDeviceName(const DownloadDevice& device);
std::string downloadDeviceName(MidiSystem& midi, const DownloadDevice& device);

} // namespace tesseler
