// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramTrees.h"

#include "presets/ArrangementListing.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tesseler {

// Turns the store's presets into a two-level tree and finds nodes in it again by number.
// fillTree() labels each entry through programLabel(), hangs it under its bank's node and stores
// the bank or program number under itemDataRole. The find functions and slotOf() rely on those
// stored numbers and on the two levels, not on the visible text.
QString ProgramTrees::bankName(std::int32_t bank) {
    return QString::fromStdString(ArrangementListing::bankName(bank));
}

QString ProgramTrees::programLabel(const PresetEntry& entry) const {
    const std::string name = store_->nameOf(entry.offset);
    if (name.empty()) {
        return {};
    }
    // Numbers are padded to three digits, so bank 7, program 0 starts with "007:000 ".
    return QString::asprintf("%03d:%03d ", entry.bank, entry.program) +
           QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

QTreeWidgetItem* ProgramTrees::findBankNode(QTreeWidget* tree, std::int32_t bank) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        if (node->data(0, itemDataRole).toInt() == bank) {
            return node;
        }
    }
    return nullptr;
}

QTreeWidgetItem* ProgramTrees::findProgramNode(QTreeWidget* tree, Slot slot) {
    QTreeWidgetItem* bank = findBankNode(tree, slot.bank);
    for (int i = 0; bank != nullptr && i < bank->childCount(); ++i) {
        if (bank->child(i)->data(0, itemDataRole).toInt() == slot.program) {
            return bank->child(i);
        }
    }
    return nullptr;
}

void ProgramTrees::fillTree(QTreeWidget* tree, const Presets& presets) const {
    // This deletes the old nodes, so node pointers obtained before the call must not be used after
    // it.
    tree->clear();
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(presets)) {
        const QString label = programLabel(entry);
        if (label.isEmpty()) {
            continue;
        }
        QTreeWidgetItem* bankNode = findBankNode(tree, entry.bank);
        // The bank node is made at its first named program, after the label check above, so a bank
        // with only unnamed slots gets none. New nodes are appended, which keeps the sorted order.
        if (bankNode == nullptr) {
            const QString name = bankName(entry.bank);
            const QString text = name.isEmpty() ? tr("Bank %1").arg(entry.bank)
                                                : tr("Bank %1 / %2").arg(entry.bank).arg(name);
            bankNode = new QTreeWidgetItem(tree, QStringList{text});
            bankNode->setData(0, itemDataRole, entry.bank);
        }
        auto* programNode = new QTreeWidgetItem(bankNode, QStringList{label});
        programNode->setData(0, itemDataRole, entry.program);
    }
    tree->expandAll();
    if (tree->topLevelItemCount() > 0) {
        tree->scrollToItem(tree->topLevelItem(0), QAbstractItemView::PositionAtTop);
    }
}

std::optional<ProgramTrees::Slot> ProgramTrees::slotOf(const QTreeWidgetItem* node) {
    // A node without a parent is a bank node, whose number alone makes no slot.
    if (node == nullptr || node->parent() == nullptr) {
        return std::nullopt;
    }
    return Slot{node->parent()->data(0, itemDataRole).toInt(), node->data(0, itemDataRole).toInt()};
}

} // namespace tesseler
