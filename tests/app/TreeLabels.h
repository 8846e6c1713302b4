// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace tesseler::test {

// Every label of a tree in reading order: each bank, then its programs.
inline QStringList labelsOf(const QTreeWidget* tree) {
    QStringList labels;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bank = tree->topLevelItem(i);
        labels << bank->text(0);
        for (int j = 0; j < bank->childCount(); ++j) {
            labels << bank->child(j)->text(0);
        }
    }
    return labels;
}

} // namespace tesseler::test
