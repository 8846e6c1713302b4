// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/FirmwareDownloader.h"
#include "midi/MidiSystem.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace tesseler {

// Where the download locks of the MIDI system in use live (the same for every process of the
// user); without a MIDI system, for the one chosen by default.
std::filesystem::path downloadLockFolder();
std::filesystem::path downloadLockFolder(const MidiSystem& midi);

// The MIDI download platform the window uses by default, on the program's MIDI system (or, without
// one, on a MIDI system of its own); its discovery leaves keyboards whose lock in `lockFolder` is
// held unasked (without one it sees no lock).
std::unique_ptr<FirmwareDownloader::Platform>
createDownloadPlatform(std::optional<std::filesystem::path> lockFolder = {});
std::unique_ptr<FirmwareDownloader::Platform>
createDownloadPlatform(MidiSystem& midi, std::optional<std::filesystem::path> lockFolder = {});

} // namespace tesseler
