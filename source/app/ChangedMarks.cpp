// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChangedMarks.h"

#include "presets/PresetStore.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace tesseler {

namespace {

QPixmap diamond(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Centred on (8, 8) and 10 pixels across, which leaves a margin of 3 pixels on each side of
    // the pixmap.
    const QPointF points[] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
    painter.drawPolygon(points, 4);
    return pixmap;
}

} // namespace

ChangedMarks::ChangedMarks(const QPalette& palette) {
    // Has the diamond's size but no colour, so setPalette never needs to rebuild it.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    blank_ = QIcon(blank);
    setPalette(palette);
}

// Compares where the data lies and how long it is, not the bytes: an identical copy at another
// offset counts as changed.
bool ChangedMarks::isChanged(const Presets& factory, const PresetEntry& entry) {
    const PresetEntry original = PresetStore::findBySlot(factory, entry.bank, entry.program);
    return original.offset != entry.offset || original.size != entry.size;
}

// Walks the modified entries only, so a slot found just in the factory set adds nothing.
int ChangedMarks::count(const Presets& factory, const Presets& modified) {
    int changed = 0;
    for (const PresetEntry& entry : modified.entries) {
        if (isChanged(factory, entry)) {
            ++changed;
        }
    }
    return changed;
}

QString ChangedMarks::toolTip(const QString& factoryProgram) {
    return tr("Changed; the factory program of this slot is %1").arg(factoryProgram);
}

void ChangedMarks::setPalette(const QPalette& palette) {
    // Start from an empty icon, since addPixmap would otherwise add to the pixmaps in the old
    // colours.
    mark_ = QIcon();
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::Text)), QIcon::Normal);
    mark_.addPixmap(diamond(palette.color(QPalette::Active, QPalette::HighlightedText)),
                    QIcon::Selected);
    mark_.addPixmap(diamond(palette.color(QPalette::Disabled, QPalette::Text)), QIcon::Disabled);
}

} // namespace tesseler
