// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/DownloadDevice.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardLock.h"
#include "history/HistoryRecorder.h"
#include "presets/PresetStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tesseler {

// Everything between the user's Download and the loader request, for the window and the command
// alike: the package to send read and checked against the factory image under the user folder's
// lock (the checked bytes are the ones sent), the keyboard's download lock taken, and the keyboard
// confirmed (its ports, by their identities, still carry its name and it answers with its model).
// Only then are the engine's keyboard and firmware set, with a recorder that keeps the download in
// the keyboard history of the user folder once it sent its first frame.
//
// The window first writes the arrangement it shows (after it asked, when the file changed under
// it, which to keep); the command has no arrangement of its own and sends the user package file as
// it is when the lock is taken, writing nothing, so that a change another command made meanwhile
// is neither undone nor left unsent.
//
// Threads: runs on the caller's thread (the window's or the command's), like the store it uses;
// the lock it hands back may move to the download's thread.
class DownloadPreparation {
public:
    struct Refusal {
        enum class Kind {
            Busy,       // another download to this keyboard runs
            DeviceGone, // the keyboard is no longer at its ports, or answers otherwise
            NotWritten, // the arrangement could not be written to the user package file
            PackageBad, // the user package file failed its check and was replaced
            LockFailed, // the lock file could not be made
        };
        Kind kind;
        std::string title;
        std::string text; // what happened, that nothing was sent, and what to do
        UserText message = UserText::plain(text); // `text`, for the window's translator
    };

    // The lock to hold until the download's ports are closed and the download's recorder (what
    // it found wrong with the history is told after the download), or why nothing may be sent.
    struct Outcome {
        std::optional<KeyboardLock> lock;
        std::optional<Refusal> refusal;
        std::shared_ptr<HistoryRecorder> recorder;
    };

    enum class Sending {
        arrangementShown, // the store's arrangement, written to the user package file first
        fileOnDisk,       // the user package file as it is; the store takes its arrangement
    };

    // `arrangementFile`: the arrangement file what is sent came from, for the history; empty when
    // there is none.
    static Outcome prepare(PresetStore& store, FirmwareDownloader& engine,
                           const DownloadDevice& device, const std::filesystem::path& lockFolder,
                           Sending sending = Sending::arrangementShown,
                           const std::string& arrangementFile = {});

    // The refusal for a user package file that was replaced while it was read for this download.
    static Refusal packageReplaced(const UserPackageReplacement& replacement);
    // What the user reads when the keyboard of that name is no longer at the ports it was
    // confirmed at, found by the confirmation or by the download's opening of the ports.
    static UserText keyboardGone(const std::string& name);
};

} // namespace tesseler
