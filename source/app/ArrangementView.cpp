// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementView.h"

#include "ArrangementModel.h"
#include "ChangedSlotMarks.h"
#include "ProgramDragController.h"
#include "ProgramFilter.h"
#include "ProgramTrees.h"
#include "presets/PresetStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeWidget>

namespace tesseler {

ArrangementView::ArrangementView(Widgets widgets, PresetStore& store, Hooks hooks)
    : widgets_(widgets), store_(&store), hooks_(std::move(hooks)),
      trees_(std::make_unique<ProgramTrees>(store)),
      drag_(std::make_unique<ProgramDragController>(*widgets.window, *widgets.factory,
                                                    *widgets.modified, store)),
      marks_(std::make_unique<ChangedSlotMarks>(widgets.window->palette())),
      filter_(std::make_unique<ProgramFilter>()), activeTree_(widgets.factory),
      findOutcome_(new QLabel(widgets.statusBar)) {
    // At the status bar's right, beside the last outcome, which it leaves standing.
    findOutcome_->setObjectName(QStringLiteral("findOutcomeLabel"));
    widgets_.statusBar->addPermanentWidget(findOutcome_);
    drag_->setAssign([this](QTreeWidgetItem* node, const PresetEntry& program) {
        assignToNode(node, program, tr("Drop on %1"));
    });
    for (QTreeWidget* tree : {widgets_.factory, widgets_.modified}) {
        // The content moves under a drag's pointer, by the wheel or by the drag itself.
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { drag_->treeScrolled(); });
        connect(tree, &QTreeWidget::currentItemChanged, this, &ArrangementView::updateActions);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == widgets_.factory || now == widgets_.modified) {
            activeTree_ = static_cast<QTreeWidget*>(now);
        }
        updateActions();
    });
    connect(widgets_.find, &QLineEdit::textChanged, this, &ArrangementView::applyFilter);
}

ArrangementView::~ArrangementView() {
    // A tree that empties on its way out moves its scroll bar and the focus; none of it may
    // reach the parts, which go first.
    for (QObject* sender : {static_cast<QObject*>(qApp), static_cast<QObject*>(widgets_.factory),
                            static_cast<QObject*>(widgets_.modified),
                            static_cast<QObject*>(widgets_.factory->verticalScrollBar()),
                            static_cast<QObject*>(widgets_.modified->verticalScrollBar()),
                            static_cast<QObject*>(widgets_.find)}) {
        sender->disconnect(this);
    }
}

void ArrangementView::setActions(Actions actions) {
    actions_ = actions;
    updateActions();
}

void ArrangementView::fillTree(QTreeWidget* tree, const Presets& presets) {
    drag_->forgetNodesOf(tree);
    trees_->fillTree(tree, presets);
    if (tree->topLevelItemCount() > 0) {
        // A current node, not selected, so that the tree shows where the focus is once it has it.
        tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    }
    if (tree == widgets_.modified) {
        showChanges();
    }
    if (!widgets_.find->text().trimmed().isEmpty()) {
        filter_->apply(*tree, widgets_.find->text());
    }
    showFindOutcome();
}

void ArrangementView::showArrangement() {
    QTreeWidget* tree = widgets_.modified;
    QScrollBar* bar = tree->verticalScrollBar();
    const int scrolled = bar->value();
    // Undo, redo or a load keep the slot the user was on.
    const std::optional<ProgramTrees::Slot> current = ProgramTrees::slotOf(tree->currentItem());
    std::vector<std::int32_t> collapsed;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isExpanded()) {
            collapsed.push_back(tree->topLevelItem(i)->data(0, ProgramTrees::itemDataRole).toInt());
        }
    }
    fillTree(tree, store_->modified());
    if (widgets_.find->text().trimmed().isEmpty()) {
        for (const std::int32_t bank : collapsed) {
            if (QTreeWidgetItem* node = ProgramTrees::findBankNode(tree, bank)) {
                node->setExpanded(false);
            }
        }
    }
    if (current) {
        if (QTreeWidgetItem* node = ProgramTrees::findProgramNode(tree, *current)) {
            tree->setCurrentItem(node);
        }
    }
    bar->setValue(scrolled);
}

void ArrangementView::compareWith(
    std::optional<std::pair<std::vector<PresetEntry>, QString>> against) {
    comparison_ = std::move(against);
    showChanges(); // the tooltips anew, then the comparison's marks on them
}

namespace {

// What `slots` has at the slot, when that is not `entry`'s program.
std::optional<std::optional<PresetEntry>> differenceAt(const std::vector<PresetEntry>& slots,
                                                       const PresetEntry& entry) {
    for (const PresetEntry& other : slots) {
        if (other.bank == entry.bank && other.program == entry.program) {
            if (other.offset == entry.offset && other.size == entry.size) {
                return std::nullopt;
            }
            return std::optional<PresetEntry>(other);
        }
    }
    return std::optional<PresetEntry>();
}

} // namespace

int ArrangementView::differingCount() const {
    if (!comparison_) {
        return 0;
    }
    int differing = 0;
    for (const PresetEntry& entry : store_->modified().entries) {
        if (differenceAt(comparison_->first, entry)) {
            ++differing;
        }
    }
    return differing;
}

void ArrangementView::markComparison() {
    QTreeWidget* tree = widgets_.modified;
    for (int b = 0; b < tree->topLevelItemCount(); ++b) {
        QTreeWidgetItem* bank = tree->topLevelItem(b);
        bool bankDiffers = false;
        for (int p = 0; p < bank->childCount(); ++p) {
            QTreeWidgetItem* node = bank->child(p);
            const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
            if (!slot) {
                continue;
            }
            const PresetEntry entry =
                PresetStore::findBySlot(store_->modified(), slot->bank, slot->program);
            const auto difference =
                comparison_ ? differenceAt(comparison_->first, entry) : std::nullopt;
            QFont font = node->font(0);
            font.setItalic(difference.has_value());
            font.setUnderline(difference.has_value());
            node->setFont(0, font);
            node->setData(0, ArrangementModel::comparedRole, difference.has_value());
            node->setBackground(0, difference ? ArrangementModel::comparedBackground() : QBrush());
            bankDiffers = bankDiffers || difference.has_value();
            if (!difference) {
                continue;
            }
            QString there = tr("no such slot");
            if (*difference) {
                there = trees_->programLabel(**difference);
                if (there.isEmpty()) {
                    there =
                        QString::asprintf("%03d:%03d", (*difference)->bank, (*difference)->program);
                }
            }
            const QString changed = node->toolTip(0);
            const QString tip = ArrangementModel::comparedToolTip(comparison_->second, there);
            node->setToolTip(0, changed.isEmpty() ? tip : tip + QLatin1Char('\n') + changed);
        }
        bank->setData(0, ArrangementModel::comparedRole, bankDiffers);
    }
}

void ArrangementView::showChanges() {
    marks_->markTree(*widgets_.modified, store_->factory(), store_->modified(), *trees_);
    markComparison();
    widgets_.changedCount->setText(ChangedSlotMarks::countText(
        ChangedSlotMarks::changedSlotCount(store_->factory(), store_->modified())));
    updateActions();
}

void ArrangementView::setPalette(const QPalette& palette) {
    marks_->setPalette(palette);
    showChanges();
}

void ArrangementView::applyFilter() {
    const QString text = widgets_.find->text();
    filter_->apply(*widgets_.factory, text);
    filter_->apply(*widgets_.modified, text);
    showFindOutcome();
    updateActions();
}

void ArrangementView::showFindOutcome() {
    const bool none = !widgets_.find->text().trimmed().isEmpty() &&
                      ProgramFilter::visiblePrograms(*widgets_.factory) == 0 &&
                      ProgramFilter::visiblePrograms(*widgets_.modified) == 0;
    findOutcome_->setText(none ? tr("No program matches") : QString());
}

QTreeWidget* ArrangementView::activeTree() const {
    QWidget* focus = widgets_.window->focusWidget();
    if (focus == widgets_.factory || focus == widgets_.modified) {
        return static_cast<QTreeWidget*>(focus);
    }
    return activeTree_;
}

void ArrangementView::updateActions() {
    if (!actions_) {
        return; // not made yet
    }
    QTreeWidget* tree = activeTree();
    QTreeWidgetItem* node = tree->currentItem();
    const bool onProgram = ProgramTrees::slotOf(node).has_value() && !node->isHidden();
    const bool onSlot = onProgram && tree == widgets_.modified;
    actions_->copy->setEnabled(onProgram);
    actions_->paste->setEnabled(onSlot && copied_.has_value());
    actions_->restore->setEnabled(onSlot && ChangedSlotMarks::isChanged(node));
}

void ArrangementView::copy() {
    QTreeWidget* tree = activeTree();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(tree->currentItem());
    if (!slot || tree->currentItem()->isHidden()) {
        return;
    }
    const Presets& from = tree == widgets_.factory ? store_->factory() : store_->modified();
    copied_ = PresetStore::findBySlot(from, slot->bank, slot->program);
    // The label, for whatever else the user pastes into.
    QApplication::clipboard()->setText(tree->currentItem()->text(0));
    updateActions();
}

void ArrangementView::paste() {
    if (hooks_.busy() || !copied_ || activeTree() != widgets_.modified) {
        return;
    }
    assignToNode(widgets_.modified->currentItem(), *copied_, tr("Paste on %1"));
}

void ArrangementView::restoreFactory() {
    QTreeWidgetItem* node = widgets_.modified->currentItem();
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (hooks_.busy() || !slot || !ChangedSlotMarks::isChanged(node)) {
        return;
    }
    assignToNode(node, PresetStore::findBySlot(store_->factory(), slot->bank, slot->program),
                 tr("Restore factory program of %1"));
}

void ArrangementView::find() {
    widgets_.find->setFocus(Qt::ShortcutFocusReason);
    widgets_.find->selectAll();
}

void ArrangementView::assignToNode(QTreeWidgetItem* node, const PresetEntry& entry,
                                   const QString& change) {
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (!slot || node->isHidden()) {
        return;
    }
    const Presets before = store_->modified();
    PresetStore::assignSlot(store_->modified(), slot->bank, slot->program, entry.offset,
                            entry.size);
    if (store_->modified() == before) {
        return;
    }
    hooks_.recordChange(change.arg(QString::asprintf("%03d:%03d", slot->bank, slot->program)),
                        before);
    const QString label = trees_->programLabel(
        PresetStore::findBySlot(store_->modified(), slot->bank, slot->program));
    if (label.isEmpty()) {
        showArrangement(); // a program without a name has no node
        return;
    }
    node->setText(0, label);
    showChanges();
}

} // namespace tesseler
