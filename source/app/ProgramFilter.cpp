// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramFilter.h"

#include "ProgramTrees.h"

#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tesseler {

// Hides the nodes of a program tree that a typed text does not find, leaving the tree itself as
// built. apply() puts each program node through matches(), which reads the text as a slot or else
// as part of the label, and hides a bank when none of its programs is left. The first call with a
// text records which banks were collapsed, because filtering expands them; the call that clears
// the text restores that and drops the record.
bool ProgramFilter::matches(const QString& label, std::int32_t bank, std::int32_t program,
                            const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        return true;
    }
    // A slot by its numbers, so that "7:3" finds 007:003 and not 017:030.
    static const QRegularExpression slotPattern(QStringLiteral(R"(^(\d{1,3})\s*:\s*(\d{0,3})$)"));
    const QRegularExpressionMatch slot = slotPattern.match(wanted);
    if (slot.hasMatch()) {
        // Compared as numbers, so "7:3" and "007:003" both ask for bank 7, program 3; for "128:"
        // the second capture is empty and the bank alone decides.
        return slot.captured(1).toInt() == bank &&
               (slot.captured(2).isEmpty() || slot.captured(2).toInt() == program);
    }
    return label.contains(wanted, Qt::CaseInsensitive);
}

void ProgramFilter::apply(QTreeWidget& tree, const QString& text) {
    const bool filtering = !text.trimmed().isEmpty();
    auto saved = collapsedBefore_.find(&tree);
    // Recorded at the first filtering call only: by the next keystroke the banks are already
    // forced open, and a new record would lose the user's state.
    if (filtering && saved == collapsedBefore_.end()) {
        QHash<std::int32_t, bool> collapsed;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* bank = tree.topLevelItem(i);
            // Keyed by bank number, not by node, so the record still fits after a rebuild has
            // replaced the nodes.
            collapsed.insert(bank->data(0, ProgramTrees::itemDataRole).toInt(),
                             !bank->isExpanded());
        }
        saved = collapsedBefore_.insert(&tree, collapsed);
    }
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* bank = tree.topLevelItem(i);
        const std::int32_t bankNumber = bank->data(0, ProgramTrees::itemDataRole).toInt();
        int shown = 0;
        for (int j = 0; j < bank->childCount(); ++j) {
            QTreeWidgetItem* program = bank->child(j);
            const bool match = matches(program->text(0), bankNumber,
                                       program->data(0, ProgramTrees::itemDataRole).toInt(), text);
            program->setHidden(!match);
            shown += match ? 1 : 0;
        }
        bank->setHidden(shown == 0);
        if (filtering) {
            bank->setExpanded(true); // what was found is in view
        } else if (saved != collapsedBefore_.end()) {
            // A bank missing from the record, such as one added while a text was set, counts as
            // not collapsed and is expanded.
            bank->setExpanded(!saved->value(bankNumber, false));
        }
    }
    if (!filtering) {
        collapsedBefore_.remove(&tree);
    }
    if (QTreeWidgetItem* current = tree.currentItem(); current != nullptr && !current->isHidden()) {
        tree.scrollToItem(current);
    }
}

int ProgramFilter::visiblePrograms(const QTreeWidget& tree) {
    int visible = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bank = tree.topLevelItem(i);
        for (int j = 0; j < bank->childCount(); ++j) {
            visible += bank->isHidden() || bank->child(j)->isHidden() ? 0 : 1;
        }
    }
    return visible;
}

} // namespace tesseler
