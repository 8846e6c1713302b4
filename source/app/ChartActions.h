// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace tesseler {

class PresetStore;
class UserPrompts;

// The window's "Print chart..." (Ctrl+P) and "Save chart as PDF..." entries: the bank chart of
// the arrangement the window shows, through the platform's print dialog or into a PDF file.
//
// Threads: GUI thread only.
class ChartActions : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<const PresetStore&()> store; // the window's store of the moment
        std::function<QString()> source;           // the arrangement's source for the title
        std::function<bool()> busy;                // a download runs: the entries do nothing
    };

    ChartActions(QWidget& window, UserPrompts& prompts, Hooks hooks);

    // The entries, with a separator after them, for the window's context menu.
    QList<QAction*> actions() const { return actions_; }

    void print();
    void saveAsPdf();

private:
    QWidget* window_;
    UserPrompts* prompts_;
    Hooks hooks_;
    QList<QAction*> actions_;
};

} // namespace tesseler
