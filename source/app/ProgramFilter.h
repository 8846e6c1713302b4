// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

namespace tesseler {

// Narrows the program trees to the programs a text finds: a part of the name or label, in any
// case ("piano", "007:0"), or a slot written BANK:PROGRAM ("7:3" finds 007:003, "128:" a whole
// bank). Bank nodes stay as the parents of what is found; a bank with nothing found is hidden.
// Clearing the text shows the trees whole again, each bank expanded or collapsed as it was before
// the filter began.
//
// Threads: GUI thread only, like the trees.
class ProgramFilter {
public:
    // Whether a program node's label matches the text (an empty text matches everything).
    static bool matches(const QString& label, std::int32_t bank, std::int32_t program,
                        const QString& text);

    // Applies the text to the tree; call again after the tree was rebuilt.
    void apply(QTreeWidget& tree, const QString& text);
    // The count of program nodes the text left visible in the tree.
    static int visiblePrograms(const QTreeWidget& tree);

private:
    // Per tree, the banks that were collapsed when filtering began; kept while a text is set.
    QHash<const QTreeWidget*, QHash<std::int32_t, bool>> collapsedBefore_;
};

} // namespace tesseler
