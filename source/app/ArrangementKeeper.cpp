// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementKeeper.h"

#include "ArrangementChange.h"
#include "presets/FileError.h"
#include "presets/PresetStore.h"

#include <QFileSystemWatcher>
#include <QUndoStack>
#include <QWidget>

namespace tesseler {

namespace {

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

ArrangementKeeper::ArrangementKeeper(QWidget& window, PresetStore& store, UserPrompts& prompts,
                                     Hooks hooks)
    : window_(&window), store_(&store), prompts_(&prompts), hooks_(std::move(hooks)),
      undoStack_(std::make_unique<QUndoStack>()), watcher_(std::make_unique<QFileSystemWatcher>()) {
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &ArrangementKeeper::checkDisk);
    connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
            &ArrangementKeeper::fileEvent);
    connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this, &ArrangementKeeper::fileEvent);
    watch();
}

ArrangementKeeper::~ArrangementKeeper() {
    // Clearing the stack on its way out signals a clean state; no one may hear it then.
    undoStack_->disconnect();
}

void ArrangementKeeper::watch() {
    // The folder sees a file renamed into place; the file, one rewritten where it is. A file
    // replaced drops out of the watch, so it is added again after every event.
    for (const auto& path : {store_->userFolderPath(), store_->userPackagePath()}) {
        const QString text = pathText(path);
        if (!watcher_->files().contains(text) && !watcher_->directories().contains(text) &&
            std::filesystem::exists(path)) {
            watcher_->addPath(text);
        }
    }
}

bool ArrangementKeeper::hasUnsavedChanges() const {
    return !undoStack_->isClean();
}

void ArrangementKeeper::recordChange(const QString& text, const Presets& before) {
    if (store_->modified() == before) {
        return;
    }
    undoStack_->push(
        new ArrangementChange(text, before, store_->modified(),
                              [this](const Presets& arrangement) { apply(arrangement); }));
}

void ArrangementKeeper::markWritten() {
    undoStack_->setClean();
}

void ArrangementKeeper::apply(const Presets& arrangement) {
    store_->modified() = arrangement;
    hooks_.showArrangement();
}

void ArrangementKeeper::fileEvent() {
    watch();
    settle_.start();
}

void ArrangementKeeper::checkDisk() {
    if (hooks_.busy()) {
        return; // the window is disabled; the check before the next write sees the change
    }
    // The check before a write meets the same change; the watch only makes it show sooner.
    if (syncWithDisk() == DiskState::replaced) {
        hooks_.reportReplacement();
    }
}

ArrangementKeeper::DiskState ArrangementKeeper::syncWithDisk() {
    if (store_->readArrangementOnDisk() == store_->lastSeenOnDisk()) {
        return DiskState::same;
    }
    if (hasUnsavedChanges()) {
        return DiskState::changedUnder;
    }
    return takeDisk();
}

ArrangementKeeper::DiskState ArrangementKeeper::takeDisk() {
    const Presets before = store_->modified();
    store_->reloadModified();
    recordChange(tr("Take the arrangement on disk"), before);
    markWritten();
    hooks_.showArrangement();
    return store_->replacedUserPackage() ? DiskState::replaced : DiskState::taken;
}

ArrangementKeeper::Choice ArrangementKeeper::askAboutDisk(const QString& action) {
    const int answer = prompts_->choose(
        window_, UserPrompts::Icon::warning, tr("Arrangement changed on disk"),
        tr("Another program (a tesseler command, or a second window) changed the arrangement in "
           "%1 since this window last read or wrote it, and this window has changes that are not "
           "written yet.\n\nBefore %2: keep this window's arrangement and replace the one on "
           "disk, or take the one on disk and leave this window's?")
            .arg(pathText(store_->userPackagePath()), action),
        {tr("Keep this window's"), tr("Take the one on disk"), tr("Cancel")}, 2);
    return answer == 0 ? Choice::keepMine : answer == 1 ? Choice::takeDisk : Choice::cancel;
}

ArrangementKeeper::Leaving ArrangementKeeper::askToKeep() {
    // Closing the box stays, as Cancel does: nothing is lost unasked.
    switch (prompts_->choose(window_, UserPrompts::Icon::warning, tr("Unsaved changes"),
                             tr("Keep your changes for the next start?"),
                             {tr("Keep"), tr("Discard"), tr("Cancel")}, 2)) {
    case 0:
        return Leaving::keep;
    case 1:
        return Leaving::discard;
    default:
        return Leaving::stay;
    }
}

} // namespace tesseler
