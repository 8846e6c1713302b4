// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <QCoreApplication>
#include <QIcon>
#include <QString>

class QPalette;
class QTreeWidget;
class QTreeWidgetItem;

namespace tesseler {

class ProgramTrees;

// Marks the program nodes of the Modified tree whose slot plays another program than in the
// factory arrangement: a mark before the label and a bold label, so that the difference shows
// without colour, and a tooltip that names the slot's factory program. The labels stay as the
// trees make them.
//
// Threads: GUI thread only, like the trees.
class ChangedSlotMarks {
    Q_DECLARE_TR_FUNCTIONS(tesseler::ChangedSlotMarks)
public:
    // The role under which a program node says whether its slot is changed.
    static constexpr int changedRole = Qt::UserRole + 1;

    // The mark is drawn in the palette's text colours (light and dark palettes alike).
    explicit ChangedSlotMarks(const QPalette& palette);
    // Draws the mark anew, after the palette changed.
    void setPalette(const QPalette& palette);

    // Marks every program node of `tree` against the factory arrangement.
    void markTree(QTreeWidget& tree, const Presets& factory, const Presets& modified,
                  const ProgramTrees& trees) const;
    // Marks one program node; a bank node or null is left alone.
    void markNode(QTreeWidgetItem* node, const Presets& factory, const Presets& modified,
                  const ProgramTrees& trees) const;

    static bool isChanged(const QTreeWidgetItem* node);
    // The mark of a changed slot, or the blank of the same size that keeps labels in line.
    const QIcon& icon(bool changed) const { return changed ? mark_ : blank_; }
    // The tooltip of a changed slot whose factory program is `factoryProgram`.
    static QString toolTip(const QString& factoryProgram);
    // The slots of the arrangement that differ from the factory, shown in a tree or not.
    static int changedSlotCount(const Presets& factory, const Presets& modified);
    // "3 slots changed" beside the tree; empty when nothing is changed.
    static QString countText(int changed);

private:
    QIcon mark_;
    QIcon blank_;
};

} // namespace tesseler
