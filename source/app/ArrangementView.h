// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ArrangementModel.h"
#include "ProgramDragController.h"
#include "ProgramFindProxy.h"
#include "presets/Presets.h"

#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMimeData;
class QPalette;
class QStatusBar;
class QTreeView;

namespace tesseler {

class PresetStore;

// The two trees as the user works on them: each a QTreeView on an ArrangementModel of the store
// seen through a ProgramFindProxy, so that the find field narrows both. The Factory tree only
// gives programs; the Modified tree takes them by drag and drop (ProgramDragController: the
// model's mimeData and dropMimeData), scrolling near its edges and refusing a bank row. Without
// the mouse: copy
// the program of the current node of either tree, paste it on the current slot of the Modified
// tree, give that slot back its factory program. Drop, paste and restore are each one assignment
// of the model, recorded by the document.
//
// Threads: GUI thread only.
class ArrangementView : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QWidget* window; // holds the mouse during a drag
        QTreeView* factory;
        QTreeView* modified;
        QLineEdit* find;
        QLabel* changedCount;
        QStatusBar* statusBar; // "No program matches" at its right while a find finds nothing
    };
    struct Hooks {
        // Records a change of the store's arrangement; `before` is what it was.
        std::function<void(const QString& change, const Presets& before)> recordChange;
        std::function<bool()> busy; // a download runs: nothing changes
    };
    // The entries that act on a node; they follow the node they would act on.
    struct Actions {
        QAction* copy;
        QAction* paste;
        QAction* restore;
    };

    ArrangementView(Widgets widgets, PresetStore& store, Hooks hooks);
    ~ArrangementView() override;
    ArrangementView(const ArrangementView&) = delete;
    ArrangementView& operator=(const ArrangementView&) = delete;

    void setActions(Actions actions);
    // The Modified tree anew from the store, with the slot chosen, the banks folded and the
    // scrolling as they were.
    void showArrangement();
    // Marks the Modified tree's slots that play another program than `slots`, which `label`
    // names, until called with nothing (ArrangementModel's marks); they follow the arrangement.
    void compareWith(std::optional<std::pair<std::vector<PresetEntry>, QString>> against);
    // The slots that differ from the arrangement compared with; 0 when none is.
    int differingCount() const;
    // A light or dark theme switched.
    void setPalette(const QPalette& palette);
    QString programLabel(const PresetEntry& entry) const;
    // "3 slots changed" beside the tree; empty when nothing is changed.
    static QString countText(int changed);

    void copy();
    void paste();
    void restoreFactory();
    void find();

    ProgramDragController& drag() { return *drag_; }

private:
    // The tree that has the focus, else the one that had it last.
    QTreeView* activeTree() const;
    ArrangementModel& modelOf(const QTreeView* tree);
    ProgramFindProxy& findOf(const QTreeView* tree);
    // The node of the model behind the tree's current row.
    QModelIndex currentNode(const QTreeView* tree);
    void setUp(QTreeView* tree, ProgramFindProxy& find);
    // The banks folded in the tree, by number.
    static QSet<int> foldedBanks(const QTreeView* tree);
    // Every bank unfolded but those in `folded`.
    static void unfold(QTreeView* tree, const QSet<int>& folded);
    void showChanges();
    void updateActions();
    void applyFilter();
    void showFindOutcome();

    Widgets widgets_;
    Hooks hooks_;
    ArrangementModel factory_;
    ArrangementModel modified_;
    ProgramFindProxy factoryFind_;
    ProgramFindProxy modifiedFind_;
    PresetStore* store_;
    std::optional<std::pair<std::vector<PresetEntry>, QString>> comparison_;
    std::unique_ptr<ProgramDragController> drag_;
    std::optional<Actions> actions_;
    // The program Copy took, as a drag carries it, for Paste.
    std::unique_ptr<QMimeData> copied_;
    QTreeView* activeTree_;
    QLabel* findOutcome_;
    // The banks each tree had folded when a find began; given back when the find is emptied.
    std::optional<std::array<QSet<int>, 2>> foldedBeforeFind_;
};

} // namespace tesseler
