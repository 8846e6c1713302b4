#include "DownloadPlatform.h"

#include "MidiFirmwareDownloader.h"
#include "MidiOutput.h"

namespace tesseler {

std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform() {
    return std::make_unique<MidiFirmwareDownloader>();
}

std::string downloadDeviceName(const DownloadDevice& device) {
    if (device.outputPort < 0) {
        return {};
    }
    return MidiOutput::deviceName(static_cast<std::uint32_t>(device.outputPort));
}

} // namespace tesseler
