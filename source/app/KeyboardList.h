// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "devices/USBDeviceDetector.h"
#include "firmware/DownloadDevice.h"
#include "history/KeyboardHistory.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QSocketNotifier;
class QTimer;

namespace tesseler {

class DeviceRescanner;
class FirmwareDownloader;
class MidiDeviceWatch;
class MidiSystem;

// The window's list of keyboards: what the engine found, kept in step with the hardware, and the
// user's choice among them.
//
// The list follows the MIDI system's announcements (MidiDeviceWatch), USB arrivals and removals
// and Rescan, each finding the keyboards again in the background (DeviceRescanner); the chosen
// keyboard stays chosen while it is listed. A keyboard listed as busy frees no MIDI port when the
// download to it ends: its lock is looked at now and then, and the keyboards found again once it
// is let go.
//
// Threads: GUI thread only, but the discovery, which uses the engine's platform on a thread of
// its own while `mayLook` says so.
class KeyboardList : public QObject, public USBDeviceDetector::Listener {
    Q_OBJECT
public:
    struct Hooks {
        // No download is being prepared or runs: a discovery may use the engine's platform.
        std::function<bool()> mayLook;
        // The outcome to show in the status bar.
        std::function<void(const QString&)> showStatus;
        // A new list is shown.
        std::function<void()> listChanged;
        // Why no keyboard can be listed: the MIDI system cannot be reached (empty when it can);
        // may be empty itself, for an engine that does not use the MIDI system.
        std::function<QString()> unreachable = {};
        // What went wrong with the download history (a damaged file set aside, one of a later
        // version), once for each new trouble.
        std::function<void(const QString&)> historyTrouble = {};
    };

    // `watch` (may be null) and `downloader` outlive the list; `lockFolder` holds the keyboards'
    // download locks.
    KeyboardList(QComboBox& combo, FirmwareDownloader& downloader, MidiDeviceWatch* watch,
                 std::filesystem::path lockFolder, Hooks hooks, QObject* parent = nullptr);
    ~KeyboardList() override;
    KeyboardList(const KeyboardList&) = delete;
    KeyboardList& operator=(const KeyboardList&) = delete;

    // A watch on the MIDI system's announcements of devices; null when none can be made (the
    // list then follows USB and Rescan only).
    static std::unique_ptr<MidiDeviceWatch> watch(MidiSystem& midi);
    // Why the MIDI system cannot be reached ("No JACK server is running and the kernel has no ALSA
    // sequencer"); empty when it can.
    static QString unreachable(MidiSystem& midi);

    // Shows what the engine found at start, chooses the first, and begins to follow the hardware.
    void start();
    // The keyboard chosen; none for "<None>".
    std::optional<DownloadDevice> chosen() const;
    // Finds the keyboards again in the background, at once (or right after the discovery that
    // runs, or once the download ends).
    void rescan();
    // A discovery runs in the background: the list may change under whoever reads it.
    bool rescanRunning() const;
    // The user folder whose download history tells how each keyboard's last download ended:
    // beside each keyboard in the list (a half-written one stands out), and for the chosen one
    // in the status bar when it is chosen.
    void setHistoryFolder(std::filesystem::path folder) { historyFolder_ = std::move(folder); }
    // Each keyboard's last download anew (after a download), the choice kept.
    void showLastDownloads();
    // What the chosen keyboard last received, for the status bar; empty for "<None>".
    QString lastReceivedText() const;
    // Null when the device monitor could not be started.
    USBDeviceDetector* detector() const { return detector_.get(); }

    // USBDeviceDetector::Listener: a keyboard plugged in or out makes the list be found again
    // once its MIDI ports have had time to come or go.
    void deviceArrived(std::int32_t vendorId, std::int32_t productId) override;
    void deviceRemoved(std::int32_t vendorId, std::int32_t productId) override;

private:
    void fill();
    // The item's text, mark and tooltip from the keyboard's last download.
    void markLastDownload(int item, const DownloadDevice& device, const KeyboardRecord* record);
    KeyboardHistory::Contents readHistory() const;
    // The keyboards found anew; the chosen one stays chosen while it is listed, and the first is
    // chosen when none was listed before.
    void show(std::vector<DownloadDevice> devices);
    void startDetector();
    void startWatching();
    void watchBusyKeyboards();
    void lookAtBusyKeyboards();

    QComboBox* combo_;
    FirmwareDownloader* downloader_;
    MidiDeviceWatch* watch_;
    std::filesystem::path lockFolder_;
    Hooks hooks_;
    std::unique_ptr<QSocketNotifier> watchNotifier_;
    std::unique_ptr<USBDeviceDetector> detector_;
    std::unique_ptr<QSocketNotifier> detectorNotifier_;
    QTimer* busyCheck_; // a child
    std::optional<std::filesystem::path> historyFolder_;
    // The last trouble told, so that one that lasts (a later version's file) is told once.
    mutable std::string historyTrouble_;
    // Last: it waits for a discovery that uses the engine's platform.
    std::unique_ptr<DeviceRescanner> rescanner_;
};

} // namespace tesseler
