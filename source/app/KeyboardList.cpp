// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "KeyboardList.h"

#include "DeviceRescanner.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiDeviceWatch.h"

#include <QComboBox>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tesseler {

KeyboardList::KeyboardList(QComboBox& combo, FirmwareDownloader& downloader, MidiDeviceWatch* watch,
                           std::filesystem::path lockFolder, Hooks hooks, QObject* parent)
    : QObject(parent), combo_(&combo), downloader_(&downloader), watch_(watch),
      lockFolder_(std::move(lockFolder)), hooks_(std::move(hooks)), busyCheck_(new QTimer(this)) {
    connect(busyCheck_, &QTimer::timeout, this, &KeyboardList::lookAtBusyKeyboards);
    rescanner_ = std::make_unique<DeviceRescanner>(DeviceRescanner::Hooks{
        [this] { return downloader_->findDevices(); }, [this] { return hooks_.mayLook(); },
        [this](std::vector<DownloadDevice> devices) { show(std::move(devices)); },
        [this] { hooks_.showStatus(tr("Looking for keyboards\u2026")); }});
}

KeyboardList::~KeyboardList() = default;

std::unique_ptr<MidiDeviceWatch> KeyboardList::watch(MidiSystem& midi) {
    try {
        return std::make_unique<MidiDeviceWatch>(midi);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "preset-tesseler: cannot watch the MIDI devices: %s\n", e.what());
        return nullptr;
    }
}

void KeyboardList::start() {
    fill();
    combo_->setCurrentIndex(downloader_->devices().empty() ? 0 : 1);
    watchBusyKeyboards();
    startDetector();
    startWatching();
}

std::optional<DownloadDevice> KeyboardList::chosen() const {
    const int entry = combo_->currentIndex();
    const auto& devices = downloader_->devices();
    if (entry <= 0 || static_cast<std::size_t>(entry) > devices.size()) {
        return std::nullopt;
    }
    return devices[static_cast<std::size_t>(entry - 1)];
}

void KeyboardList::rescan() {
    rescanner_->rescanNow();
}

bool KeyboardList::rescanRunning() const {
    return rescanner_->running();
}

void KeyboardList::deviceArrived(std::int32_t, std::int32_t) {
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

void KeyboardList::deviceRemoved(std::int32_t, std::int32_t) {
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

void KeyboardList::fill() {
    combo_->clear();
    combo_->addItem(tr("<None>"));
    for (const DownloadDevice& device : downloader_->devices()) {
        const QString name =
            QString::fromLocal8Bit(device.name.data(), static_cast<qsizetype>(device.name.size()));
        if (!device.busy) {
            combo_->addItem(name);
            continue;
        }
        // Short, so that the name still shows in the narrow list.
        combo_->addItem(tr("%1 (busy)").arg(name));
        combo_->setItemData(combo_->count() - 1,
                            tr("Another download to this keyboard is running."), Qt::ToolTipRole);
    }
}

void KeyboardList::show(std::vector<DownloadDevice> devices) {
    const std::optional<DownloadDevice> before = chosen();
    // "<None>" in an empty list was nobody's choice.
    const bool noneListed = downloader_->devices().empty();
    downloader_->setDevices(std::move(devices));
    fill();
    const auto& now = downloader_->devices();
    int keep = noneListed && !now.empty() ? 1 : 0;
    if (before) {
        // A keyboard that went away is not replaced by another behind the user's back.
        const auto found = std::find_if(now.begin(), now.end(), [&](const DownloadDevice& device) {
            return device.name == before->name;
        });
        keep = found == now.end() ? 0 : static_cast<int>(found - now.begin()) + 1;
    }
    combo_->setCurrentIndex(keep);
    hooks_.showStatus(tr("%n keyboard(s) found", nullptr, static_cast<int>(now.size())));
    watchBusyKeyboards();
    hooks_.listChanged();
}

void KeyboardList::startDetector() {
    try {
        auto detector = std::make_unique<USBDeviceDetector>(this);
        for (const auto productId : KeyboardSettings::usbProductIds) {
            detector->addProduct(productId);
        }
        detectorNotifier_ =
            std::make_unique<QSocketNotifier>(detector->fileDescriptor(), QSocketNotifier::Read);
        connect(detectorNotifier_.get(), &QSocketNotifier::activated, this,
                [this] { detector_->processPendingEvents(); });
        detector_ = std::move(detector);
    } catch (const USBDeviceDetector::RegisterNotificationFailure& failure) {
        // Detection only reports; the window works the same without it.
        std::fprintf(stderr, "preset-tesseler: cannot watch USB devices (error %u)\n",
                     failure.code);
    }
}

void KeyboardList::startWatching() {
    if (watch_ == nullptr) {
        return;
    }
    watchNotifier_ =
        std::make_unique<QSocketNotifier>(watch_->fileDescriptor(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (watch_->takeChange()) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
        }
    });
    watch_->start();
}

void KeyboardList::watchBusyKeyboards() {
    const auto& devices = downloader_->devices();
    if (std::none_of(devices.begin(), devices.end(),
                     [](const DownloadDevice& device) { return device.busy; })) {
        busyCheck_->stop();
    } else if (!busyCheck_->isActive()) {
        busyCheck_->start(MidiDeviceWatch::recheck);
    }
}

void KeyboardList::lookAtBusyKeyboards() {
    for (const DownloadDevice& device : downloader_->devices()) {
        if (device.busy && !KeyboardLock::isHeld(lockFolder_, device.name)) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
            return;
        }
    }
}

} // namespace tesseler
