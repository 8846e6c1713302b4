// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "app/DownloadPlatform.h"

#include "midi/MidiFirmwareDownloader.h"

namespace tesseler {

// Gives the window its MIDI downloader behind the general platform interface, and the folder where
// keyboard locks are kept. Both come with or without a given MIDI system; the folder depends only
// on that system's API, while the downloader takes the system itself.
std::filesystem::path downloadLockFolder() {
    return MidiFirmwareDownloader::keyboardLockFolder();
}

std::filesystem::path downloadLockFolder(const MidiSystem& midi) {
    return MidiFirmwareDownloader::keyboardLockFolder(midi.api());
}

// A missing lockFolder is passed on as missing; no default is put in here.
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
