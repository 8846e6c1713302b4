// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "KeyboardList.h"

#include "DeviceRescanner.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "history/HistoryFormat.h"
#include "midi/MidiDeviceWatch.h"
#include "midi/MidiSystem.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tesseler {

// Fills a combo box with the engine's keyboards and refills it when the hardware changes. Entry 0
// stands for no keyboard and entry k + 1 for device k of the engine's list; reading the choice,
// restoring it and marking the items all rely on this. USB events, MIDI announcements, a busy
// keyboard's freed lock and rescan() go to the rescanner, whose result arrives in show(): that
// replaces the engine's devices, refills the box and restores the choice. The constructor only
// wires this up; nothing is listed or watched until start().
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

// Defined here because the header only declares DeviceRescanner and QSocketNotifier, and
// unique_ptr needs the complete types to delete them.
KeyboardList::~KeyboardList() = default;

std::unique_ptr<MidiDeviceWatch> KeyboardList::watch(MidiSystem& midi) {
    try {
        return std::make_unique<MidiDeviceWatch>(midi);
    } catch (const std::system_error& e) {
        // Not fatal: startWatching() does nothing when it finds the null returned here.
        std::fprintf(stderr, "preset-tesseler: cannot watch the MIDI devices: %s\n", e.what());
        return nullptr;
    }
}

QString KeyboardList::unreachable(MidiSystem& midi) {
    try {
        midi.checkReachable();
        return {};
    } catch (const MidiSystem::Unreachable&) {
        switch (midi.choice().api) {
        case MidiSystem::Api::jack:
            return midi.choice().reason == MidiSystem::Reason::noSequencer
                       ? tr("No JACK server is running and the kernel has no ALSA sequencer")
                       : tr("No JACK server is running");
        case MidiSystem::Api::alsa:
            return tr("The ALSA sequencer cannot be opened");
        case MidiSystem::Api::other:
            break;
        }
        return tr("The MIDI system cannot be reached");
    }
}

void KeyboardList::start() {
    // A long reason or name is cut short in the field rather than widening the window.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(16);
    fill();
    combo_->setCurrentIndex(downloader_->devices().empty() ? 0 : 1);
    // fill() gives entry 0 a tooltip only when the MIDI system cannot be reached, so a tooltip
    // found here is the reason to show.
    if (const QString why = combo_->itemData(0, Qt::ToolTipRole).toString(); !why.isEmpty()) {
        hooks_.showStatus(why);
    }
    // The keyboard cannot be asked what it holds: the history tells, once it is chosen.
    connect(combo_, &QComboBox::activated, this, [this] {
        // The signal comes from a choice by the user, not from setCurrentIndex(), so the choice
        // restored in show() does not replace the status text set there.
        if (const QString text = lastReceivedText(); !text.isEmpty()) {
            hooks_.showStatus(text);
        }
    });
    // The first list may already hold a busy keyboard, so the timer is considered here as well as
    // after each discovery.
    watchBusyKeyboards();
    startDetector();
    startWatching();
}

std::optional<DownloadDevice> KeyboardList::chosen() const {
    const int entry = combo_->currentIndex();
    const auto& devices = downloader_->devices();
    // The index is -1 in an empty box and 0 for "<None>". With two devices, entries 1 and 2 give
    // devices 0 and 1, and entry 3 would be out of range.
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
    // The ids are not needed: a discovery finds the whole list again, whichever product came or
    // went.
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

void KeyboardList::deviceRemoved(std::int32_t, std::int32_t) {
    rescanner_->schedule(DeviceRescanner::usbSettle);
}

// Adds exactly one item for each device, busy or not, in the engine's order, to keep entries and
// devices in step. Clearing the box loses the current index, so the callers set it afterwards.
void KeyboardList::fill() {
    combo_->clear();
    // With no MIDI system to ask, the list says so where the keyboards would be.
    const QString why =
        downloader_->devices().empty() && hooks_.unreachable ? hooks_.unreachable() : QString();
    combo_->addItem(why.isEmpty() ? tr("<None>") : why);
    if (!why.isEmpty()) {
        combo_->setItemData(0, why, Qt::ToolTipRole);
    }
    const KeyboardHistory::Contents history = readHistory();
    for (const DownloadDevice& device : downloader_->devices()) {
        const QString name =
            QString::fromLocal8Bit(device.name.data(), static_cast<qsizetype>(device.name.size()));
        if (!device.busy) {
            combo_->addItem(name);
            // The item just added is the last one, hence count() - 1. It must exist before its
            // text, icon and tooltip can be set.
            markLastDownload(combo_->count() - 1, device, history.find(device.name));
            continue;
        }
        // Short, so that the name still shows in the narrow list.
        combo_->addItem(tr("%1 (busy)").arg(name));
        combo_->setItemData(combo_->count() - 1,
                            tr("Another download to this keyboard is running."), Qt::ToolTipRole);
    }
}

KeyboardHistory::Contents KeyboardList::readHistory() const {
    if (!historyFolder_) {
        return {};
    }
    KeyboardHistory::Contents contents = KeyboardHistory(*historyFolder_).read();
    if (contents.problem) {
        std::fprintf(stderr, "preset-tesseler: %s\n", contents.problem->c_str());
        // Compared with the last trouble told only: the same text read again goes to stderr but
        // not to the hook. The history is read on every refill and every choice, so without this
        // the user would be told each time.
        if (*contents.problem != historyTrouble_) {
            historyTrouble_ = *contents.problem;
            if (hooks_.historyTrouble) {
                hooks_.historyTrouble(QString::fromStdString(historyTrouble_));
            }
        }
    }
    return contents;
}

namespace {

// For names and reasons kept in the locale's 8-bit encoding; QString::fromStdString() would read
// them as UTF-8.
QString local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// What the keyboard holds after its last download, in the window's words.
QString lastDownloadText(const QString& name, const KeyboardRecord& record) {
    // The record must hold at least one download; both callers check for an empty one first.
    const HistoryEntry& last = record.last();
    const QString when = QString::fromStdString(last.localText());
    const DownloadOutcome& outcome = last.outcome;
    switch (outcome.ending) {
    case DownloadOutcome::Ending::complete: {
        // Passing both texts in one arg() call fills them in a single pass, so a "%2" inside the
        // name stays as it is.
        QString text = KeyboardList::tr("%1 holds the arrangement sent %2.").arg(name, when);
        if (!last.file.empty()) {
            text += QLatin1Char(' ') + KeyboardList::tr("It came from %1.").arg(local(last.file));
        }
        return text;
    }
    case DownloadOutcome::Ending::stopped:
        return KeyboardList::tr("%1 is half-written: its last download (%2) was stopped after %3 "
                                "of %4 frames. Power it off and on and download again.")
            .arg(name, when)
            .arg(outcome.framesAccepted)
            .arg(outcome.frames);
    // The text for a failure follows the switch, so that every path returns one.
    case DownloadOutcome::Ending::failed:
        break;
    }
    return KeyboardList::tr("%1 is half-written: its last download (%2) failed at frame %3 of %4 "
                            "(%5). Power it off and on and download again.")
        .arg(name, when)
        .arg(outcome.failedFrame())
        .arg(outcome.frames)
        .arg(local(outcome.reason));
}

} // namespace

// Sets text, icon, tooltip and colour on every path, since showLastDownloads() calls this for
// items that still carry the marks of an earlier outcome.
void KeyboardList::markLastDownload(int item, const DownloadDevice& device,
                                    const KeyboardRecord* record) {
    const QString name = local(device.name);
    QStyle* style = QApplication::style();
    if (record == nullptr || record->downloads.empty()) {
        combo_->setItemText(item, name);
        combo_->setItemIcon(item, {});
        combo_->setItemData(item, tr("Nothing was downloaded to %1 yet.").arg(name),
                            Qt::ToolTipRole);
        // An empty value takes away the red a half-written keyboard was given before.
        combo_->setItemData(item, {}, Qt::ForegroundRole);
        return;
    }
    combo_->setItemData(item, lastDownloadText(name, *record), Qt::ToolTipRole);
    if (record->halfWritten()) {
        // Short, so that the name still shows in the narrow list; the tooltip says the rest.
        combo_->setItemText(item, tr("%1 (half-written)").arg(name));
        combo_->setItemIcon(item, style->standardIcon(QStyle::SP_MessageBoxWarning));
        combo_->setItemData(item, QBrush(Qt::red), Qt::ForegroundRole);
    } else {
        combo_->setItemText(item, name);
        combo_->setItemIcon(item, style->standardIcon(QStyle::SP_DialogApplyButton));
        combo_->setItemData(item, {}, Qt::ForegroundRole);
    }
}

// Changes the items in place instead of calling fill(), which is how the current index survives.
void KeyboardList::showLastDownloads() {
    const KeyboardHistory::Contents history = readHistory();
    const auto& devices = downloader_->devices();
    for (std::size_t k = 0; k < devices.size(); ++k) {
        // A busy item keeps the text and tooltip fill() gave it; marking it would drop the
        // "(busy)" from its name.
        if (!devices[k].busy) {
            markLastDownload(static_cast<int>(k) + 1, devices[k], history.find(devices[k].name));
        }
    }
}

QString KeyboardList::lastReceivedText() const {
    const std::optional<DownloadDevice> device = chosen();
    if (!device || !historyFolder_) {
        return {};
    }
    const QString name = local(device->name);
    const KeyboardHistory::Contents history = readHistory();
    const KeyboardRecord* record = history.find(device->name);
    if (record == nullptr || record->downloads.empty()) {
        return tr("Nothing was downloaded to %1 yet.").arg(name);
    }
    return lastDownloadText(name, *record);
}

void KeyboardList::show(std::vector<DownloadDevice> devices) {
    // Taken before setDevices() and fill(), after which the index no longer tells what the user
    // had chosen.
    const std::optional<DownloadDevice> before = chosen();
    // "<None>" in an empty list was nobody's choice.
    const bool noneListed = downloader_->devices().empty();
    downloader_->setDevices(std::move(devices));
    fill();
    const auto& now = downloader_->devices();
    // The first keyboard is chosen only when the list goes from empty to filled. If keyboards were
    // listed and the user chose "<None>", `before` is empty too, but `keep` stays 0.
    int keep = noneListed && !now.empty() ? 1 : 0;
    if (before) {
        // A keyboard that went away is not replaced by another behind the user's back.
        const auto found = std::find_if(now.begin(), now.end(), [&](const DownloadDevice& device) {
            return device.name == before->name;
        });
        // Found at position 2, the keyboard is entry 3. Keyboards are matched by name, so of two
        // with the same name the first is taken.
        keep = found == now.end() ? 0 : static_cast<int>(found - now.begin()) + 1;
    }
    combo_->setCurrentIndex(keep);
    const QString why = now.empty() ? combo_->itemData(0, Qt::ToolTipRole).toString() : QString();
    hooks_.showStatus(
        why.isEmpty() ? tr("%n keyboard(s) found", nullptr, static_cast<int>(now.size())) : why);
    watchBusyKeyboards();
    // Called last, so that the hook sees the new devices, the restored choice and the busy timer
    // already in place.
    hooks_.listChanged();
}

void KeyboardList::startDetector() {
    try {
        auto detector = std::make_unique<USBDeviceDetector>(this);
        for (const auto productId : KeyboardSettings::usbProductIds) {
            detector->addProduct(productId);
        }
        // The notifier watches a descriptor it does not own. Being declared after detector_, it is
        // destroyed first and never watches a closed one at the end.
        detectorNotifier_ =
            std::make_unique<QSocketNotifier>(detector->fileDescriptor(), QSocketNotifier::Read);
        // Uses the member, not the local, which is moved from below. The notifier fires from the
        // event loop only, and by then detector_ is set.
        connect(detectorNotifier_.get(), &QSocketNotifier::activated, this,
                [this] { detector_->processPendingEvents(); });
        // Stored only once all products are registered: a failure on the way leaves detector_
        // null, as detector() promises.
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
        // Readable data alone does not start a discovery; only a change that the watch reports
        // does.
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
        // A running timer is left alone: starting it again would begin its interval anew, and
        // frequent refills could put off the check for good.
        busyCheck_->start(MidiDeviceWatch::recheck);
    }
}

void KeyboardList::lookAtBusyKeyboards() {
    for (const DownloadDevice& device : downloader_->devices()) {
        // One freed lock is enough, as the discovery renews the whole list. The timer keeps
        // ticking until show() finds no busy keyboard left.
        if (device.busy && !KeyboardLock::isHeld(lockFolder_, device.name)) {
            rescanner_->schedule(DeviceRescanner::midiSettle);
            return;
        }
    }
}

} // namespace tesseler
