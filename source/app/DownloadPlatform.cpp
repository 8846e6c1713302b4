#include "DownloadPlatform.h"

#include "MidiFirmwareDownloader.h"
#include "MidiOutput.h"

namespace tesseler {

std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform() {
    return std::make_unique<MidiFirmwareDownloader>();
}

std::unique_ptr<FirmwareDownloader::Platform> createDownloadPlatform(MidiSystem& midi) {
    return std::make_unique<MidiFirmwareDownloader>(midi);
}

std::string downloadDeviceName(const DownloadDevice& device) {
    MidiSystem midi{MidiSystem::Purpose::listing};
    return downloadDeviceName(midi, device);
}

std::string downloadDeviceName(MidiSystem& midi, const DownloadDevice& device) {
    if (device.outputPort < 0) {
        return {};
    }
    return MidiOutput::deviceName(midi, static_cast<std::uint32_t>(device.outputPort));
}

} // namespace tesseler
