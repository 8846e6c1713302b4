// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementDocument.h"

#include "WindowMemory.h"
#include "app/AppTranslator.h"
#include "presets/ArrangementFileError.h"
#include "presets/FileError.h"
#include "presets/PresetStore.h"

#include <QFileInfo>
#include <QUndoStack>
#include <QWidget>
#include <cstdio>
#include <system_error>

namespace tesseler {

// Ties the arrangement in the store to its files: the user package on disk, the arrangement files
// the user loads and saves, and the file that keeps unsaved changes between sessions. Changes are
// recorded with the keeper, which also compares the store with the disk, and the hooks bring the
// window up to date. Window, store, prompts and memory are held as plain pointers and must outlive
// this object.
ArrangementDocument::ArrangementDocument(QWidget& window, PresetStore& store, UserPrompts& prompts,
                                         WindowMemory& memory, QString caption, Hooks hooks)
    : window_(&window), store_(&store), prompts_(&prompts), memory_(&memory),
      caption_(std::move(caption)), hooks_(std::move(hooks)),
      keeper_(std::make_unique<ArrangementKeeper>(window, store, prompts,
                                                  ArrangementKeeper::Hooks{hooks_.showArrangement,
                                                                           hooks_.reportReplacement,
                                                                           hooks_.busy})) {}

ArrangementDocument::~ArrangementDocument() = default;

QString ArrangementDocument::filter() {
    return tr("Tessel Files (*.tessel)");
}

ArrangementDocument::Settled
ArrangementDocument::settleWithDisk(const QString& action, std::shared_ptr<UserFolderLock>& lock) {
    using DiskState = ArrangementKeeper::DiskState;
    // Each pass takes the lock before comparing, so that the lock still covers the write that
    // follows a proceed. A question gives the lock up, and the next pass takes it again.
    for (bool keepMine = false;;) {
        try {
            lock = store_->lockUserFolder();
        } catch (const FileError&) {
            lock.reset(); // the write that follows fails and says why
        }
        // Once the user has chosen to keep their own arrangement, the disk is not compared again;
        // otherwise the same question would come back on each pass.
        const DiskState state = keepMine ? DiskState::same : keeper_->syncWithDisk();
        if (state == DiskState::replaced) {
            lock.reset();
            return Settled::replaced;
        }
        if (state != DiskState::changedUnder) {
            return Settled::proceed;
        }
        // No question waits on the user while other programs wait on the lock.
        lock.reset();
        switch (keeper_->askAboutDisk(action)) {
        case ArrangementKeeper::Choice::keepMine:
            keepMine = true;
            break;
        case ArrangementKeeper::Choice::takeDisk:
            if (keeper_->takeDisk() == DiskState::replaced) {
                return Settled::replaced;
            }
            // Goes round once more to take the lock and compare again, as the disk may have
            // changed while no lock was held.
            break;
        case ArrangementKeeper::Choice::cancel:
            return Settled::cancelled;
        }
    }
}

// True means that quitting can go on: the package was written, or the user accepts losing the
// changes.
bool ArrangementDocument::writeForNextStart() {
    std::shared_ptr<UserFolderLock> folderLock;
    switch (settleWithDisk(tr("quitting"), folderLock)) {
    case Settled::proceed:
        break;
    case Settled::cancelled:
        return false;
    case Settled::replaced:
        // The fresh file already holds what was carried over; the window stays to show it.
        hooks_.reportReplacement();
        return false;
    }
    const PackageWriteOutcome outcome = store_->writeUserPackage();
    // The lock is released before a failed write leads to a question, so other programs need not
    // wait for the answer.
    folderLock.reset();
    if (outcome.written()) {
        keeper_->markWritten();
        return true;
    }
    return prompts_->question(window_, tr("Arrangement not written"),
                              tr("%1\n\nQuit anyway? The changes since the last write will be "
                                 "lost.")
                                  .arg(AppTranslator::translate(outcome.text())));
}

void ArrangementDocument::reset() {
    const Presets before = store_->modified();
    try {
        store_->resetUserPackage();
    } catch (const FileError& e) {
        prompts_->message(window_, UserPrompts::Icon::error, caption_,
                          AppTranslator::translate(e.text()));
    }
    keeper_->recordChange(tr("Reset"), before);
    // Counts as written only when the arrangement last seen on disk equals the one in memory.
    if (store_->lastSeenOnDisk() == store_->modified()) {
        keeper_->markWritten();
    }
    hooks_.showArrangement();
}

void ArrangementDocument::load() {
    const QString path =
        prompts_->openFileName(window_, filter(), QStringLiteral("tessel"), memory_->lastFolder());
    if (!path.isEmpty()) {
        open(path);
    }
}

void ArrangementDocument::open(const QString& path) {
    // Copied before the load replaces the arrangement in the store, as undo needs the earlier
    // state.
    const Presets before = store_->modified();
    ArrangementLoadReport report;
    if (!fileStep(
            [&] { report = store_->loadArrangement(std::filesystem::path(path.toStdString())); })) {
        // Only a file that is gone leaves the recent files; one that exists but cannot be loaded
        // stays listed.
        if (!QFileInfo::exists(path)) {
            memory_->forgetFile(path);
            Q_EMIT recentFilesChanged();
        }
        return;
    }
    memory_->fileUsed(path);
    Q_EMIT recentFilesChanged();
    keeper_->recordChange(tr("Load %1").arg(QFileInfo(path).fileName()), before);
    // Comes after recordChange, because remember() notes the undo index and the load itself is a
    // step on the undo stack.
    remember(path);
    hooks_.showArrangement();
    if (report.skipped() > 0) {
        prompts_->message(window_, UserPrompts::Icon::warning, tr("Some lines were skipped"),
                          AppTranslator::translate(report.skippedText()));
    }
}

void ArrangementDocument::save() {
    const QString path =
        prompts_->saveFileName(window_, filter(), QStringLiteral("tessel"), memory_->lastFolder());
    if (!path.isEmpty() &&
        fileStep([&] { store_->saveArrangement(std::filesystem::path(path.toStdString())); })) {
        memory_->fileUsed(path);
        // Saving does not change the arrangement, so nothing is recorded and the file is tied to
        // the current undo index.
        remember(path);
        Q_EMIT recentFilesChanged();
    }
}

std::filesystem::path ArrangementDocument::keptFile() const {
    return store_->userFolderPath() / "unsaved.tessel";
}

// Asks nothing and shows no dialog. The file written here is the one offerKeptChanges() looks for.
void ArrangementDocument::keepForNextStart() {
    if (!keeper_->hasUnsavedChanges()) {
        return;
    }
    try {
        store_->saveArrangement(keptFile());
    } catch (const ArrangementFileError& e) {
        // Nobody is left to ask; the terminal may still read it.
        std::fprintf(stderr, "preset-tesseler: the unsaved changes could not be kept: %s\n",
                     e.what());
    }
}

void ArrangementDocument::offerKeptChanges() {
    const std::filesystem::path kept = keptFile();
    std::error_code error;
    // With an error_code, exists() does not throw; a folder that cannot be read counts as having
    // no kept file.
    if (!std::filesystem::exists(kept, error)) {
        return;
    }
    if (prompts_->question(window_, tr("Changes kept"),
                           tr("The last session ended with changes to your arrangement that were "
                              "not written. Take them back?"))) {
        const Presets before = store_->modified();
        // Unlike open(), this neither lists the file as recent nor calls remember(), so
        // chartSource() does not name the kept file.
        if (fileStep([&] { store_->loadArrangement(kept); })) {
            keeper_->recordChange(tr("Take back the kept changes"), before);
            hooks_.showArrangement();
        }
    }
    // Removed after a no as well, so that the next start does not ask again.
    std::filesystem::remove(kept, error);
}

// Names the file only while the undo index is the one noted by remember(). Saved at index 3, a
// drop makes it 4 and the user package's name is given; undoing the drop brings back 3 and the
// file's name.
QString ArrangementDocument::chartSource() const {
    if (file_ && file_->undoIndex == keeper_->undoStack().index()) {
        return QFileInfo(file_->path).fileName();
    }
    return QString::fromStdString(store_->userPackagePath().filename().string());
}

// Follows the same test as chartSource(), but gives the absolute path, or an empty string when the
// index has moved on.
std::string ArrangementDocument::arrangementFile() const {
    if (file_ && file_->undoIndex == keeper_->undoStack().index()) {
        return QFileInfo(file_->path).absoluteFilePath().toStdString();
    }
    return {};
}

void ArrangementDocument::remember(const QString& path) {
    file_ = File{path, keeper_->undoStack().index()};
}

// Turns an ArrangementFileError into a message and false, so that callers skip their follow-up
// steps; other exceptions pass through.
bool ArrangementDocument::fileStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const ArrangementFileError& e) {
        prompts_->message(window_, UserPrompts::Icon::error, caption_,
                          AppTranslator::translate(e.text()));
        return false;
    }
}

} // namespace tesseler
