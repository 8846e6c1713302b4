// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadStart.h"

#include "ArrangementDocument.h"
#include "ArrangementView.h"
#include "DownloadFeedback.h"
#include "DownloadThread.h"
#include "KeyboardList.h"
#include "app/AppTranslator.h"
#include "app/MainWindow.h"
#include "download/DownloadTexts.h"
#include "presets/PresetStore.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>

namespace tesseler {

namespace {

// The shared download texts, through the window's translator.
QString translated(const char* text) {
    return QCoreApplication::translate("tesseler::DownloadTexts", text);
}

} // namespace

DownloadStart::DownloadStart(Parts parts) : parts_(std::move(parts)) {}

std::optional<QString> DownloadStart::takeRecordingTrouble() {
    // Moving leaves recorder_ empty, so a second call returns nothing, and the recorder can be
    // released when this one returns.
    const std::shared_ptr<HistoryRecorder> recorder = std::move(recorder_);
    if (!recorder || !recorder->problem()) {
        return std::nullopt;
    }
    return QString::fromStdString(*recorder->problem());
}

QString DownloadStart::waitForListText() {
    return tr("Looking for keyboards; nothing was sent. Press Download again in a moment.");
}

// Passes from checks of the window's state to the steps that touch the disk and the keyboard's
// lock. Each early return leaves the worker unstarted, and a running discovery or a missing choice
// ends it before settleWithDisk() is reached.
void DownloadStart::run() {
    if (parts_.feedback->downloadRunning()) {
        return; // one download at a time
    }
    if (parts_.keyboards->rescanRunning()) {
        // The list is about to change under the choice; nothing is sent to what it showed.
        parts_.statusText->setText(waitForListText());
        return;
    }
    preparing_ = true;
    // Clears the flag on every way out, exceptions included; left set, it would hold back
    // discoveries for good.
    const auto preparing = qScopeGuard([this] { preparing_ = false; });
    const std::optional<DownloadDevice> device = parts_.keyboards->chosen();
    if (!device) {
        parts_.prompts->message(parts_.window, UserPrompts::Icon::information,
                                tr("No download destination"),
                                tr("Select a valid device for downloading"));
        return;
    }
    PresetStore& store = *parts_.store;
    // Handed to settleWithDisk() to fill and held across prepare(), so that settling and preparing
    // happen under one lock.
    std::shared_ptr<UserFolderLock> folderLock;
    switch (parts_.document->settleWithDisk(tr("downloading"), folderLock)) {
    case ArrangementDocument::Settled::proceed:
        break;
    case ArrangementDocument::Settled::cancelled:
        return;
    case ArrangementDocument::Settled::replaced:
        // What was carried over is on screen; the user looks before anything is sent.
        refuse(DownloadPreparation::packageReplaced(*store.replacedUserPackage()));
        return;
    }
    auto prepared = DownloadPreparation::prepare(
        store, *parts_.downloader, *device, parts_.lockFolder,
        DownloadPreparation::Sending::arrangementShown, parts_.document->arrangementFile());
    // Released before a refusal is shown, as that message may stay open for as long as the user
    // likes.
    folderLock.reset();
    // Looked at before the refusal: if the file on disk matches the store, the arrangement counts
    // as written even when the download itself is refused.
    if (store.lastSeenOnDisk() == store.modified()) {
        parts_.document->keeper().markWritten();
    }
    if (prepared.refusal) {
        refuse(*prepared.refusal);
        return;
    }
    // Kept here before the worker starts, so that takeRecordingTrouble() finds it once the
    // download has ended.
    recorder_ = std::move(prepared.recorder);
    // Without a refusal the lock must be set; its ownership passes to the worker's run.
    startWorker(std::move(*prepared.lock), device->name);
}

void DownloadStart::refuse(const DownloadPreparation::Refusal& refusal) {
    using Kind = DownloadPreparation::Refusal::Kind;
    parts_.prompts->message(parts_.window, UserPrompts::Icon::error,
                            translated(refusal.title.c_str()),
                            AppTranslator::translate(refusal.message));
    if (refusal.kind == Kind::PackageBad) {
        parts_.view->showArrangement(); // what was carried over
    } else if (refusal.kind == Kind::DeviceGone || refusal.kind == Kind::Busy) {
        parts_.keyboards->rescan(); // starts once the refused download's preparation has ended
    }
}

void DownloadStart::startWorker(KeyboardLock lock, const std::string& keyboard) {
    const QString name =
        QString::fromLocal8Bit(keyboard.data(), static_cast<qsizetype>(keyboard.size()));
    // Set before the controls are disabled, because enableControls(false) puts this name into the
    // status bar's message.
    parts_.feedback->setKeyboard(name);
    // Disabled before the worker runs, so that no second Download slips in.
    parts_.feedback->enableControls(false);
    // A worker that did start enables the controls again through its ended signal. After a failed
    // start no such signal comes, so it is done here, before the message; the keyboard's lock has
    // already gone with the failed run.
    if (!parts_.worker->start(std::move(lock), name)) {
        parts_.feedback->enableControls(true);
        parts_.prompts->message(parts_.window, UserPrompts::Icon::error,
                                translated(DownloadTexts::notSentTitle),
                                tr("No thread could be started for the download."));
    }
}

} // namespace tesseler
