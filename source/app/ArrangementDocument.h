// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ArrangementKeeper.h"
#include "app/UserPrompts.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tesseler {

class PresetStore;
class UserFolderLock;
class WindowMemory;

// The window's arrangement as a document: its history and unsaved state (ArrangementKeeper), and
// the commands on its files: Load and Save of arrangement files (with the recent files), Reset,
// and the write for the next start that Quit and Keep make, each first settled with what another
// program may have written meanwhile.
//
// Threads: GUI thread only.
class ArrangementDocument : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> showArrangement;   // the Modified tree anew from the store
        std::function<void()> reportReplacement; // the store replaced a bad user package file
        std::function<bool()> busy;              // a download runs: nothing is changed
    };
    // Before the arrangement is written: whether to go on.
    enum class Settled {
        proceed,
        cancelled, // by the user
        replaced,  // the file was damaged, and replaced: the lock is let go, the user is to be told
    };

    // `caption` heads the error messages.
    ArrangementDocument(QWidget& window, PresetStore& store, UserPrompts& prompts,
                        WindowMemory& memory, QString caption, Hooks hooks);
    ~ArrangementDocument() override;

    ArrangementKeeper& keeper() { return *keeper_; }
    bool hasUnsavedChanges() const { return keeper_->hasUnsavedChanges(); }

    // Holds the user folder's lock in `lock` and makes sure the file holds nothing the window has
    // not seen, asking the user when it does and there are unsaved changes. `action` names what
    // follows ("quitting").
    Settled settleWithDisk(const QString& action, std::shared_ptr<UserFolderLock>& lock);
    // Writes the arrangement for the next start; false when the window is to stay (cancelled,
    // replaced, or not written and the user would rather stay).
    bool writeForNextStart();
    void reset();
    // Asks for an arrangement file and loads it.
    void load();
    // Loads an arrangement file as one undoable change.
    void open(const QString& path);
    // Asks for a file name and saves the arrangement to it.
    void save();
    // The session ends with unsaved changes: they go to a file of their own in the user folder,
    // for the next start to offer back; the user package file stays as it was.
    void keepForNextStart();
    // Offers back the changes the last session's end kept; taken, they are unsaved changes again.
    // The kept file goes either way.
    void offerKeptChanges();

    // What the bank chart names as the arrangement's source: the arrangement file last loaded
    // or saved while the arrangement is still as it was then, else the user package file.
    QString chartSource() const;
    // The arrangement file last loaded or saved while the arrangement is still as it was then,
    // with its whole path; empty otherwise. A download's history names it.
    std::string arrangementFile() const;

    static QString filter();

Q_SIGNALS:
    // The recent files changed (a file used, or one found missing).
    void recentFilesChanged();

private:
    // Runs a step on an arrangement file; false when it failed, which the user is told.
    bool fileStep(const std::function<void()>& step);
    void remember(const QString& path);
    std::filesystem::path keptFile() const;

    QWidget* window_;
    PresetStore* store_;
    UserPrompts* prompts_;
    WindowMemory* memory_;
    QString caption_;
    Hooks hooks_;
    std::unique_ptr<ArrangementKeeper> keeper_;
    // The arrangement file last loaded or saved, and the undo stack's index then.
    struct File {
        QString path;
        int undoIndex = 0;
    };
    std::optional<File> file_;
};

} // namespace tesseler
