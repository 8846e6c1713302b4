// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/ArrangementListing.h"

#include <QDate>
#include <QString>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

namespace tesseler {

// The arrangement on paper: one table per bank (each bank from a new page, in display order),
// slot number and program name, slots that differ from the factory marked "*" in bold with the
// factory's program named small beside them, under a title that names the arrangement's source
// and the date. Black on white only, so that it reads the same from any printer.
//
// Drawn by the window's Print and Save-as-PDF and by `tesseler chart`; needs a
// QGuiApplication (any platform, offscreen included) for its fonts. GUI thread only.
class BankChart {
public:
    enum class Paper { a4, letter };

    BankChart(std::vector<ArrangementListing::Slot> slots, QString source, QDate date);

    // Draws the chart on a printer or a PDF writer as it is set up (paper, margins); false
    // when the device cannot be painted on.
    bool paint(QPagedPaintDevice& device) const;
    // The chart as a PDF on `paper` with 15 mm margins; false when it cannot be written.
    bool writePdf(QIODevice& out, Paper paper) const;

    // "Bank chart", the line under it, and the legend, as the chart prints them (the count of
    // changed slots and the legend only when a slot is changed).
    static QString title();
    QString subtitle() const;
    static QString legend();

private:
    struct Layout;
    void paintHeader(QPainter& painter, const Layout& layout, int page, int pages) const;

    std::vector<ArrangementListing::Slot> slots_;
    QString source_;
    QDate date_;
};

} // namespace tesseler
