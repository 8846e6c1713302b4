// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/UserPrompts.h"
#include "presets/Presets.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QUndoStack;
class QWidget;

namespace tesseler {

class PresetStore;

// Keeps the window's arrangement and the user package file in step: the undo history of the
// user's changes (drops, Reset, Load), whether there are changes not yet written (the stack's
// clean state), and a watch on the user folder, so that a file changed by another program (a
// `tesseler` command, a second window) is taken when nothing is unsaved and never overwritten
// unasked when something is.
//
// Threads: GUI thread only; the store, the prompts and the window are the window's.
class ArrangementKeeper : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> showArrangement;   // the Modified tree anew from the store
        std::function<void()> reportReplacement; // the store replaced a bad user package file
        std::function<bool()> busy;              // a download runs: the file is left alone
    };

    // What the file held compared with what the window last read or wrote.
    enum class DiskState {
        same,
        taken,        // changed, and taken, since nothing was unsaved
        replaced,     // as taken, but the file was damaged: set aside and replaced (the store says)
        changedUnder, // changed while the window has unsaved changes: nothing taken yet
    };
    // The user's answer when the file changed under unsaved changes.
    enum class Choice { keepMine, takeDisk, cancel };

    ArrangementKeeper(QWidget& window, PresetStore& store, UserPrompts& prompts, Hooks hooks);
    ~ArrangementKeeper() override;

    QUndoStack& undoStack() { return *undoStack_; }
    bool hasUnsavedChanges() const;

    // Records a change the window has made to the store's arrangement (`before` is what it
    // was), so that it can be undone; no change, no record.
    void recordChange(const QString& text, const Presets& before);
    // The window's arrangement is now the one in the file.
    void markWritten();

    // Reads the file and compares it with what the window last read or wrote; takes it when
    // nothing is unsaved. Call with the user folder's lock held when a write is to follow. The
    // caller tells the user of a replaced file.
    DiskState syncWithDisk();
    // Puts the file's arrangement in the window (an undoable change): taken, or replaced.
    DiskState takeDisk();
    // Asks whether to keep the window's arrangement or take the file's; `action` says what
    // the window was about to do ("Quit", "Download").
    Choice askAboutDisk(const QString& action);
    // What the user wants done with unsaved changes when the window closes.
    enum class Leaving { keep, discard, stay };
    // Asks "Keep your changes for the next start?": Keep, Discard or Cancel.
    Leaving askToKeep();

private:
    void fileEvent();
    void checkDisk();
    void apply(const Presets& arrangement);
    void watch();

    QWidget* window_;
    PresetStore* store_;
    UserPrompts* prompts_;
    Hooks hooks_;
    std::unique_ptr<QUndoStack> undoStack_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    // Events come in bursts (a temporary file made, written, renamed): one check after them.
    QTimer settle_;
};

} // namespace tesseler
