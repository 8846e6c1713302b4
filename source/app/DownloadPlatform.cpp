#include "app/DownloadPlatform.h"

#include "midi/MidiFirmwareDownloader.h"

namespace tesseler {

std::filesystem::path downloadLockFolder(const std::filesystem::path& userFolder) {
    return MidiFirmwareDownloader::keyboardLockFolder(userFolder);
}

std::filesystem::path downloadLockFolder(const std::filesystem::path& userFolder,
                                         const MidiSystem& midi) {
    return MidiFirmwareDownloader::keyboardLockFolder(userFolder, midi.api());
}

std::unique_ptr<FirmwareDownloader::Platform>
createDownloadPlatform(std::optional<std::filesystem::path> lockFolder) {
    return std::make_unique<MidiFirmwareDownloader>(MidiFirmwareDownloader::Probing::automatic,
                                                    std::move(lockFolder));
}

std::unique_ptr<FirmwareDownloader::Platform>
createDownloadPlatform(MidiSystem& midi, std::optional<std::filesystem::path> lockFolder) {
    return std::make_unique<MidiFirmwareDownloader>(
        midi, MidiFirmwareDownloader::Probing::automatic, std::move(lockFolder));
}

} // namespace tesseler
