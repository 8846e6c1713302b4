// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPalette;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tesseler {

class ChangedSlotMarks;
class PresetStore;
class ProgramDragController;
class ProgramFilter;
class ProgramTrees;

// The two trees as the user works on them: filled from the store (ProgramTrees), the changed
// slots marked and counted (ChangedSlotMarks), narrowed by the find field (ProgramFilter), drag
// and drop (ProgramDragController), and without the mouse: copy the program of the current node
// of either tree, paste it on the current slot of the Modified tree, give that slot back its
// factory program. Drop, paste and restore each make one change the document records.
//
// Threads: GUI thread only.
class ArrangementView : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QWidget* window; // grabs the mouse during a drag
        QTreeWidget* factory;
        QTreeWidget* modified;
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
    // Rebuilds the tree; a drag forgets the nodes it held in it.
    void fillTree(QTreeWidget* tree, const Presets& presets);
    // The Modified tree anew from the store, scrolled where it was.
    void showArrangement();
    // The changed slots marked and counted anew.
    void showChanges();
    // Marks the Modified tree's slots that play another program than `slots`, which `label`
    // names, until called with nothing (ArrangementModel's marks); they follow the arrangement.
    void compareWith(std::optional<std::pair<std::vector<PresetEntry>, QString>> against);
    // The slots that differ from the arrangement compared with; 0 when none is.
    int differingCount() const;
    // A light or dark theme switched.
    void setPalette(const QPalette& palette);

    void copy();
    void paste();
    void restoreFactory();
    void find();

    ProgramTrees& trees() { return *trees_; }
    ProgramDragController& drag() { return *drag_; }

private:
    // The tree that has the focus, else the one that had it last.
    QTreeWidget* activeTree() const;
    void updateActions();
    void applyFilter();
    void showFindOutcome();
    // Gives a Modified node's slot the program of `entry` as one change.
    void assignToNode(QTreeWidgetItem* node, const PresetEntry& entry, const QString& change);

    Widgets widgets_;
    PresetStore* store_;
    Hooks hooks_;
    std::optional<Actions> actions_;
    std::unique_ptr<ProgramTrees> trees_;
    std::optional<std::pair<std::vector<PresetEntry>, QString>> comparison_;
    void markComparison();
    std::unique_ptr<ProgramDragController> drag_;
    std::unique_ptr<ChangedSlotMarks> marks_;
    std::unique_ptr<ProgramFilter> filter_;
    // The program Copy took, for Paste.
    std::optional<PresetEntry> copied_;
    QTreeWidget* activeTree_;
    QLabel* findOutcome_;
};

} // namespace tesseler
