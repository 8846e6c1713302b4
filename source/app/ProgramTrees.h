// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/PresetStore.h"

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace tesseler {

// Builds and labels the window's program trees: a bank node per bank, a program node per named
// slot. A node carries its number as item data, so a program node's slot is read from the tree
// alone and no node points into the store.
//
// Threads: GUI thread only, like the trees and the store it reads.
class ProgramTrees {
    Q_DECLARE_TR_FUNCTIONS(tesseler::ProgramTrees)
public:
    // The role under which a node keeps its bank or program number.
    static constexpr int itemDataRole = Qt::UserRole;

    struct Slot {
        std::int32_t bank;
        std::int32_t program;
    };

    // Names are read from `store`, which must outlive this object.
    explicit ProgramTrees(const PresetStore& store) : store_(&store) {}

    // The label of an entry's slot ("007:000 Grand Piano"); empty when its program has no name.
    QString programLabel(const PresetEntry& entry) const;
    static QString bankName(std::int32_t bank);
    // The first top-level node for the bank, or null.
    static QTreeWidgetItem* findBankNode(QTreeWidget* tree, std::int32_t bank);
    // The program node of the slot, or null.
    static QTreeWidgetItem* findProgramNode(QTreeWidget* tree, Slot slot);
    // Rebuilds the tree in display order; a slot without a name gets no node.
    void fillTree(QTreeWidget* tree, const Presets& presets) const;

    // The slot of a program node; none for a bank node or no node.
    static std::optional<Slot> slotOf(const QTreeWidgetItem* node);

private:
    const PresetStore* store_;
};

} // namespace tesseler
