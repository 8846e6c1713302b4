// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QKeySequence;
class QMenu;
class QUndoStack;

namespace tesseler {

class MainWindow;
class WindowMemory;

// The main window's commands as actions, each in one place of the menu bar: File (Load, Save,
// the recent arrangement files, the chart's entries, Quit), Edit (Undo, Redo, Copy, Paste,
// Restore factory program, Find), Keyboard (Download, Info, Rescan) and Help (About). The trees'
// context menu shows the Edit menu's entries. Each action has an object name ("loadAction",
// "undoAction", ...) and a shortcut that works wherever the focus is in the window.
//
// Threads: GUI thread only.
class MainMenus : public QObject {
    Q_OBJECT
public:
    // `chartActions` go to the File menu; `busy` says a download runs (undo and redo do nothing).
    MainMenus(MainWindow& window, QUndoStack& undoStack, WindowMemory& memory,
              const QList<QAction*>& chartActions, std::function<bool()> busy);

    // The trees' context menu's entries.
    QList<QAction*> contextActions() const { return contextActions_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* restoreAction() const { return restore_; }
    // The recent arrangement files anew from the window's memory.
    void fillRecentFiles();

private:
    QAction* make(const char* name, const QString& text, const QKeySequence& keys,
                  void (MainWindow::*command)());
    QList<QAction*> makeUndoActions(QUndoStack& stack);

    MainWindow* window_;
    WindowMemory* memory_;
    std::function<bool()> busy_;
    QMenu* recent_;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* restore_ = nullptr;
    QList<QAction*> contextActions_;
};

} // namespace tesseler
