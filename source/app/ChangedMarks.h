// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <QCoreApplication>
#include <QIcon>
#include <QString>

class QPalette;

namespace tesseler {

// What marks a slot of the user's arrangement that plays another program than the factory's:
// a filled diamond in the theme's text colours (a shape, not a colour, tells it), a bold font and
// a tooltip naming the factory program. An unchanged slot gets a blank of the diamond's size, so
// that the labels stay in line.
//
// Threads: GUI thread only.
class ChangedMarks {
    Q_DECLARE_TR_FUNCTIONS(tesseler::ChangedMarks)
public:
    explicit ChangedMarks(const QPalette& palette);

    // Whether the entry's slot plays another program than in `factory`.
    static bool isChanged(const Presets& factory, const PresetEntry& entry);
    // The slots of `modified` that are changed, shown or not.
    static int count(const Presets& factory, const Presets& modified);
    // "Changed; the factory program of this slot is 007:000 Grand Piano"
    static QString toolTip(const QString& factoryProgram);

    const QIcon& decoration(bool changed) const { return changed ? mark_ : blank_; }
    // A light or dark theme switched.
    void setPalette(const QPalette& palette);

private:
    QIcon mark_;
    QIcon blank_;
};

} // namespace tesseler
