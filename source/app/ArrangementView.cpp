// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementView.h"

#include "presets/PresetStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>

namespace tesseler {

// Each ArrangementModel is put behind its own ProgramFindProxy before setUp hands that proxy to
// the tree. The drag controller comes after both setUp calls, and showChanges runs once at the end
// because the changesShown signal reports later changes only.
ArrangementView::ArrangementView(Widgets widgets, PresetStore& store, Hooks hooks)
    : widgets_(widgets), hooks_(std::move(hooks)),
      factory_(store, ArrangementModel::Side::factory, widgets.factory->palette()),
      modified_(store, ArrangementModel::Side::modified, widgets.modified->palette()),
      store_(&store), activeTree_(widgets.factory), findOutcome_(new QLabel(widgets.statusBar)) {
    factoryFind_.setSourceModel(&factory_);
    modifiedFind_.setSourceModel(&modified_);
    // At the status bar's right, beside the last outcome, which it leaves standing.
    findOutcome_->setObjectName(QStringLiteral("findOutcomeLabel"));
    widgets_.statusBar->addPermanentWidget(findOutcome_);
    modified_.setRecorder([this](const QString& change, const Presets& before) {
        hooks_.recordChange(change, before);
    });
    connect(&modified_, &ArrangementModel::changesShown, this, &ArrangementView::showChanges);
    setUp(widgets_.factory, factoryFind_);
    setUp(widgets_.modified, modifiedFind_);
    drag_ = std::make_unique<ProgramDragController>(
        *widgets_.window, ProgramDragController::Tree{widgets_.factory, &factory_, &factoryFind_},
        ProgramDragController::Tree{widgets_.modified, &modified_, &modifiedFind_});
    // Only a focus that lands on a tree changes activeTree_. Moving on to the find field or a
    // button leaves it, so copy and paste still know which tree was meant.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == widgets_.factory || now == widgets_.modified) {
            activeTree_ = static_cast<QTreeView*>(now);
        }
        updateActions();
    });
    connect(widgets_.find, &QLineEdit::textChanged, this, &ArrangementView::applyFilter);
    showChanges();
}

ArrangementView::~ArrangementView() {
    // The views outlive the models; what they say while they let go may not reach this object.
    qApp->disconnect(this);
    widgets_.find->disconnect(this);
    // Setting a null model detaches each tree from a proxy that is a member here and is about to
    // be destroyed.
    for (QTreeView* tree : {widgets_.factory, widgets_.modified}) {
        tree->selectionModel()->disconnect(this);
        tree->verticalScrollBar()->disconnect(this);
        tree->setModel(nullptr);
    }
    modified_.disconnect(this);
}

void ArrangementView::setUp(QTreeView* tree, ProgramFindProxy& find) {
    // setModel gives the view a new selection model, so the currentChanged connection below has to
    // come after it; made earlier, it would listen to the old one.
    tree->setModel(&find);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->expandAll();
    if (find.rowCount() > 0) {
        // A current node, not selected, so that the tree shows where the focus is once it has it.
        tree->selectionModel()->setCurrentIndex(find.index(0, 0), QItemSelectionModel::NoUpdate);
    }
    tree->scrollToTop();
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ArrangementView::updateActions);
    // The content moves under a drag's pointer, by the wheel or by the drag itself.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // drag_ is still null between setUp and the end of the constructor, and a scroll bar may
        // move in that time.
        if (drag_) {
            drag_->treeScrolled();
        }
    });
}

ArrangementModel& ArrangementView::modelOf(const QTreeView* tree) {
    return tree == widgets_.modified ? modified_ : factory_;
}

ProgramFindProxy& ArrangementView::findOf(const QTreeView* tree) {
    return tree == widgets_.modified ? modifiedFind_ : factoryFind_;
}

// The tree's current index belongs to the find proxy. It has to be mapped back before it is given
// to an ArrangementModel, which knows only its own indexes.
QModelIndex ArrangementView::currentNode(const QTreeView* tree) {
    return findOf(tree).mapToSource(tree->currentIndex());
}

void ArrangementView::setActions(Actions actions) {
    actions_ = actions;
    updateActions();
}

QString ArrangementView::programLabel(const PresetEntry& entry) const {
    return modified_.programLabel(entry);
}

// Banks are noted by number and not by row, since a find or a reload can shift rows: a bank on row
// 2 may be on row 0 once the tree is narrowed. Only banks that the proxy currently lets through
// are looked at.
QSet<int> ArrangementView::foldedBanks(const QTreeView* tree) {
    QSet<int> folded;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex bank = tree->model()->index(row, 0);
        if (!tree->isExpanded(bank)) {
            folded.insert(bank.data(ArrangementModel::numberRole).toInt());
        }
    }
    return folded;
}

// Sets every bank both ways, so an empty set unfolds the whole tree.
void ArrangementView::unfold(QTreeView* tree, const QSet<int>& folded) {
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex bank = tree->model()->index(row, 0);
        tree->setExpanded(bank, !folded.contains(bank.data(ArrangementModel::numberRole).toInt()));
    }
}

// Slot, folded banks and scroll position are read before reload, as indexes taken earlier need not
// survive it. They are put back in the order folding, current row, scrolling, because the first
// two can move the scroll bar.
void ArrangementView::showArrangement() {
    QTreeView* tree = widgets_.modified;
    const int scrolled = tree->verticalScrollBar()->value();
    // Undo, redo or a load keep the slot the user was on.
    const std::optional<ArrangementModel::Slot> current = modified_.slotOf(currentNode(tree));
    const QSet<int> folded = foldedBanks(tree);
    const bool finding = !widgets_.find->text().trimmed().isEmpty();
    modified_.reload();
    // While a find is active all banks are unfolded, so that matches stay in view.
    unfold(tree, finding ? QSet<int>() : folded);
    // The row is invalid when no slot was current or when the find filters that slot out; the
    // first row then becomes current without being selected.
    const QModelIndex row =
        current ? modifiedFind_.mapFromSource(modified_.indexOf(*current)) : QModelIndex();
    if (row.isValid()) {
        tree->setCurrentIndex(row);
    } else if (modifiedFind_.rowCount() > 0) {
        tree->selectionModel()->setCurrentIndex(modifiedFind_.index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    }
    tree->verticalScrollBar()->setValue(scrolled);
    showFindOutcome();
}

// The comparison is kept here as well as given to the model, because differingCount counts against
// it later. An empty argument drops both.
void ArrangementView::compareWith(
    std::optional<std::pair<std::vector<PresetEntry>, QString>> against) {
    comparison_ = std::move(against);
    if (comparison_) {
        modified_.compareWith(comparison_->first, comparison_->second);
    } else {
        modified_.clearComparison();
    }
}

// Slots are paired by bank and program, and a pair is equal when offset and size both match. With
// offset 4096 and size 512 on one side and 4096 and 768 on the other, the slot counts. A slot that
// the comparison lacks counts too; one found only in the comparison does not.
int ArrangementView::differingCount() const {
    if (!comparison_) {
        return 0;
    }
    int differing = 0;
    for (const PresetEntry& entry : store_->modified().entries) {
        const auto other = std::find_if(
            comparison_->first.begin(), comparison_->first.end(), [&](const PresetEntry& slot) {
                return slot.bank == entry.bank && slot.program == entry.program;
            });
        if (other == comparison_->first.end() || other->offset != entry.offset ||
            other->size != entry.size) {
            ++differing;
        }
    }
    return differing;
}

void ArrangementView::showChanges() {
    widgets_.changedCount->setText(countText(modified_.changedCount()));
    updateActions();
}

QString ArrangementView::countText(int changed) {
    if (changed == 0) {
        return {};
    }
    return changed == 1 ? tr("1 slot changed") : tr("%1 slots changed").arg(changed);
}

void ArrangementView::setPalette(const QPalette& palette) {
    factory_.setPalette(palette);
    modified_.setPalette(palette);
}

void ArrangementView::applyFilter() {
    const QString text = widgets_.find->text();
    const bool finding = !text.trimmed().isEmpty();
    // Taken once, at the first text that is not blank, and before the proxies narrow the trees.
    // After typing "p", a following "pi" finds the value set and keeps it; otherwise it would
    // record the trees as expandAll left them.
    if (finding && !foldedBeforeFind_) {
        foldedBeforeFind_ =
            std::array<QSet<int>, 2>{foldedBanks(widgets_.factory), foldedBanks(widgets_.modified)};
    }
    factoryFind_.setFindText(text);
    modifiedFind_.setFindText(text);
    for (QTreeView* tree : {widgets_.factory, widgets_.modified}) {
        if (finding) {
            tree->expandAll(); // what was found is in view
        } else if (foldedBeforeFind_) {
            // Index 0 holds the Factory tree's banks and index 1 the Modified tree's, in the order
            // they were stored above.
            unfold(tree, (*foldedBeforeFind_)[tree == widgets_.factory ? 0 : 1]);
        }
        if (tree->currentIndex().isValid()) {
            tree->scrollTo(tree->currentIndex());
        }
    }
    // Cleared only after the loop, since both trees read it. The next find then records the
    // folding afresh.
    if (!finding) {
        foldedBeforeFind_.reset();
    }
    showFindOutcome();
    updateActions();
}

// Blank text counts as no find, so the message needs both a real search text and no program left
// in either tree.
void ArrangementView::showFindOutcome() {
    const bool none = !widgets_.find->text().trimmed().isEmpty() &&
                      factoryFind_.programCount() == 0 && modifiedFind_.programCount() == 0;
    findOutcome_->setText(none ? tr("No program matches") : QString());
}

QTreeView* ArrangementView::activeTree() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == widgets_.factory || focus == widgets_.modified) {
        return static_cast<QTreeView*>(focus);
    }
    return activeTree_;
}

// Runs after whatever can alter the answer: focus, current row, find text, a copy or a change of
// the arrangement. It does not look at hooks_.busy, so paste and restoreFactory ask that
// themselves.
void ArrangementView::updateActions() {
    if (!actions_) {
        return; // not made yet
    }
    QTreeView* tree = activeTree();
    const QModelIndex node = currentNode(tree);
    const bool onProgram = modelOf(tree).slotOf(node).has_value();
    // Programs can be copied from both trees, but only a slot of the Modified tree can be written
    // to.
    const bool onSlot = onProgram && tree == widgets_.modified;
    actions_->copy->setEnabled(onProgram);
    actions_->paste->setEnabled(onSlot && copied_ != nullptr);
    actions_->restore->setEnabled(onSlot && node.data(ArrangementModel::changedRole).toBool());
}

void ArrangementView::copy() {
    QTreeView* tree = activeTree();
    const QModelIndex node = currentNode(tree);
    if (!modelOf(tree).slotOf(node)) {
        return;
    }
    // mimeData returns a new object that the caller owns. A copy refused above leaves the earlier
    // one in place.
    copied_.reset(modelOf(tree).mimeData({node}));
    // The label, for whatever else the user pastes into.
    QApplication::clipboard()->setText(copied_->text());
    updateActions();
}

void ArrangementView::paste() {
    if (hooks_.busy() || !copied_ || activeTree() != widgets_.modified) {
        return;
    }
    // The model only borrows the data; copied_ keeps it, so the same program can be pasted again
    // on other slots.
    modified_.paste(copied_.get(), currentNode(widgets_.modified));
}

// Works on the Modified tree's current node whichever tree is active. Without a current node
// changedRole reads as false, which ends it here.
void ArrangementView::restoreFactory() {
    const QModelIndex node = currentNode(widgets_.modified);
    if (hooks_.busy() || !node.data(ArrangementModel::changedRole).toBool()) {
        return;
    }
    modified_.restoreFactory(node);
}

void ArrangementView::find() {
    widgets_.find->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it at once.
    widgets_.find->selectAll();
}

} // namespace tesseler
