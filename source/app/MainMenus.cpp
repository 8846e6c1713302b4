// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "MainMenus.h"

#include "WindowMemory.h"
#include "app/MainWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>
#include <QUndoStack>

namespace tesseler {

// Builds the window's menu bar and keeps the undo, redo and recent-file entries up to date. Most
// commands come from make(), which ties an action to a method of the window; undo and redo act on
// the stack instead and follow its signals. The same action objects serve the menus, the trees'
// context menus and the window's shortcuts, so a change of text or state shows in all of them. The
// recent files are read from the window memory only when fillRecentFiles() runs, so it must run
// again after they change.
MainMenus::MainMenus(MainWindow& window, QUndoStack& undoStack, WindowMemory& memory,
                     const QList<QAction*>& chartActions, std::function<bool()> busy)
    : QObject(&window), window_(&window), memory_(&memory), busy_(std::move(busy)),
      recent_(new QMenu(tr("Recent &arrangement files"), &window)) {
    // QMenu hides tooltips by default, and here only the tooltip tells the full path of a file.
    recent_->setToolTipsVisible(true);
    recent_->menuAction()->setObjectName(QStringLiteral("recentFilesAction"));
    fillRecentFiles();

    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->addMenu(tr("&File"));
    file->addAction(make("loadAction", tr("&Load..."), QKeySequence::Open, &MainWindow::load));
    file->addAction(make("saveAction", tr("&Save..."), QKeySequence::Save, &MainWindow::save));
    file->addMenu(recent_);
    file->addSeparator();
    file->addActions(chartActions);
    file->addAction(make("quitAction", tr("&Quit"), QKeySequence::Quit, &MainWindow::quit));

    QMenu* edit = bar->addMenu(tr("&Edit"));
    edit->addActions(makeUndoActions(undoStack));
    edit->addSeparator();
    copy_ = make("copyAction", tr("&Copy Program"), QKeySequence::Copy, &MainWindow::copy);
    paste_ =
        make("pasteAction", tr("&Paste Program on Slot"), QKeySequence::Paste, &MainWindow::paste);
    restore_ =
        make("restoreAction", tr("Res&tore factory program"), {}, &MainWindow::restoreFactory);
    edit->addActions({copy_, paste_, restore_});
    edit->addSeparator();
    edit->addAction(
        make("findAction", tr("&Find..."), QKeySequence::Find, &MainWindow::findProgram));

    QMenu* keyboard = bar->addMenu(tr("&Keyboard"));
    keyboard->addAction(make("downloadAction", tr("&Download"), {}, &MainWindow::download));
    keyboard->addAction(make("infoAction", tr("&Info..."), {}, &MainWindow::showInfo));
    keyboard->addAction(
        make("rescanAction", tr("&Rescan Devices"), QKeySequence(Qt::Key_F5), &MainWindow::rescan));

    QMenu* help = bar->addMenu(tr("&Help"));
    help->addAction(make("aboutAction", tr("&About Norvale Program Tesseler..."),
                         QKeySequence(Qt::Key_F1), &MainWindow::showAbout));

    // The trees' context menu: what acts on a node, and the undo history.
    contextActions_ = edit->actions();
    // The list was taken from the finished Edit menu; an action added to that menu later would not
    // reach the trees.
    for (QTreeView* tree : {window.factoryTree(), window.modifiedTree()}) {
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        tree->addActions(contextActions_);
    }
    // Every shortcut works wherever the focus is in the window, the menu bar hidden or not.
    for (QMenu* menu : {file, edit, keyboard, help}) {
        // This too must follow the filling of the menus, as it copies the actions they hold now.
        window.addActions(menu->actions());
    }
}

// The window owns the action. A null `command` leaves it unconnected, for a caller that connects
// it itself, and empty `keys` mean no shortcut.
QAction* MainMenus::make(const char* name, const QString& text, const QKeySequence& keys,
                         void (MainWindow::*command)()) {
    auto* action = new QAction(text, window_);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    if (command != nullptr) {
        connect(action, &QAction::triggered, window_, command);
    }
    return action;
}

QList<QAction*> MainMenus::makeUndoActions(QUndoStack& stack) {
    // Made without a text, which label() sets below, and without a command, as the handler must
    // ask busy_() first.
    QAction* undo = make("undoAction", {}, QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr);
    QAction* redo = make("redoAction", {}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), nullptr);
    // Nothing changes the arrangement while a download runs, its shortcuts included.
    connect(undo, &QAction::triggered, this, [this, &stack] {
        // Asked at the moment of the trigger, because the enabled state follows the stack alone.
        // The stack is captured by reference and must outlive these connections.
        if (!busy_()) {
            stack.undo();
        }
    });
    connect(redo, &QAction::triggered, this, [this, &stack] {
        if (!busy_()) {
            stack.redo();
        }
    });
    // With the text "Move" the undo action reads "Undo Move", with an empty one just "Undo".
    // QT_TR_NOOP only marks the strings for translation; tr() looks them up here.
    auto label = [](QAction* action, const char* plain, const char* withText, const QString& text) {
        action->setText(text.isEmpty() ? tr(plain) : tr(withText).arg(text));
    };
    connect(&stack, &QUndoStack::undoTextChanged, undo, [label, undo](const QString& text) {
        label(undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), text);
    });
    connect(&stack, &QUndoStack::redoTextChanged, redo, [label, redo](const QString& text) {
        label(redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), text);
    });
    connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The stack signals changes only, so its present state is copied once by hand.
    label(undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), stack.undoText());
    label(redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), stack.redoText());
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    return {undo, redo};
}

void MainMenus::fillRecentFiles() {
    recent_->clear();
    const QStringList files = memory_->recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        QString name = QFileInfo(file).fileName();
        // A single ampersand would mark a shortcut letter: "A&B" has to be passed as "A&&B" to
        // show as "A&B".
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The first file gets "&1", so its digit is the access key. The name goes in last, so a
        // "%1" in it is not taken for a place to fill.
        QAction* action = recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        action->setToolTip(file);
        // The path is captured by value, since the list it comes from ends with this method while
        // the action stays.
        connect(action, &QAction::triggered, window_,
                [window = window_, file] { window->openArrangement(file); });
    }
    recent_->menuAction()->setEnabled(!files.isEmpty());
}

} // namespace tesseler
