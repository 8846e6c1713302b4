// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChangedSlotMarks.h"

#include "ProgramTrees.h"
#include "presets/PresetStore.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tesseler {

namespace {

// Compares the user's arrangement with the factory's slot by slot and writes the result onto tree
// nodes. markTree hands each program node to markNode, which looks the slot up in both
// arrangements and sets font, role, icon and tooltip; isChanged later reads only the role.
// changedSlotCount needs no tree but applies the same test, which goes by offset and size alone.
// The icons come from setPalette, which the constructor runs before anything can be marked.
bool sameProgram(const PresetEntry& a, const PresetEntry& b) {
    return a.offset == b.offset && a.size == b.size;
}

// A filled diamond: a shape, not a colour, tells a changed slot.
QPixmap diamond(const QColor& colour) {
    const int side = 16;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Centred on 8,8 with a reach of 5, which leaves a margin of 3 pixels on each side of the 16.
    const QPointF points[] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
    painter.drawPolygon(points, 4);
    return pixmap;
}

} // namespace

ChangedSlotMarks::ChangedSlotMarks(const QPalette& palette) {
    setPalette(palette);
}

void ChangedSlotMarks::setPalette(const QPalette& palette) {
    // Unchanged slots get a blank of the same size, so that the labels stay in line.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    blank_ = QIcon(blank);
    // Starts from an empty icon, as addPixmap would otherwise add to the pixmaps of the previous
    // palette. Nodes hold their own copy of the icon, so they show the new colours only once they
    // are marked again.
    mark_ = QIcon();
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::Text)), QIcon::Normal);
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::HighlightedText)),
                    QIcon::Selected);
    mark_.addPixmap(diamond(palette.color(QPalette::Disabled, QPalette::Text)), QIcon::Disabled);
}

void ChangedSlotMarks::markTree(QTreeWidget& tree, const Presets& factory, const Presets& modified,
                                const ProgramTrees& trees) const {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* bank = tree.topLevelItem(i);
        for (int j = 0; j < bank->childCount(); ++j) {
            markNode(bank->child(j), factory, modified, trees);
        }
    }
}

void ChangedSlotMarks::markNode(QTreeWidgetItem* node, const Presets& factory,
                                const Presets& modified, const ProgramTrees& trees) const {
    const std::optional<ProgramTrees::Slot> slot = ProgramTrees::slotOf(node);
    if (!slot) {
        return;
    }
    const PresetEntry was = PresetStore::findBySlot(factory, slot->bank, slot->program);
    const PresetEntry now = PresetStore::findBySlot(modified, slot->bank, slot->program);
    const bool changed = !sameProgram(was, now);
    // Written for unchanged slots too, so that a slot set back to its factory program loses its
    // mark.
    QFont font = node->font(0);
    font.setBold(changed);
    node->setFont(0, font);
    node->setData(0, changedRole, changed);
    node->setIcon(0, changed ? mark_ : blank_);
    if (!changed) {
        node->setToolTip(0, QString());
        return;
    }
    QString factoryProgram = trees.programLabel(was);
    // A program without a label is named by its slot: bank 7, program 0 gives 007:000.
    if (factoryProgram.isEmpty()) {
        factoryProgram = QString::asprintf("%03d:%03d", slot->bank, slot->program);
    }
    node->setToolTip(0, toolTip(factoryProgram));
}

QString ChangedSlotMarks::toolTip(const QString& factoryProgram) {
    return tr("Changed; the factory program of this slot is %1").arg(factoryProgram);
}

bool ChangedSlotMarks::isChanged(const QTreeWidgetItem* node) {
    // A node that was never marked has no data under the role, which reads as false.
    return node != nullptr && node->data(0, changedRole).toBool();
}

int ChangedSlotMarks::changedSlotCount(const Presets& factory, const Presets& modified) {
    int changed = 0;
    // Goes through the user's entries, so a slot listed twice counts once for each entry that
    // differs.
    for (const PresetEntry& now : modified.entries) {
        if (!sameProgram(PresetStore::findBySlot(factory, now.bank, now.program), now)) {
            ++changed;
        }
    }
    return changed;
}

QString ChangedSlotMarks::countText(int changed) {
    if (changed == 0) {
        return {};
    }
    return changed == 1 ? tr("1 slot changed") : tr("%1 slots changed").arg(changed);
}

} // namespace tesseler
