// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "chart/BankChart.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace tesseler {

namespace {

// Draws an arrangement as pages of two-column tables, on a printer or into a PDF. The paint method
// measures the device once into a Layout, splits the slots into runs of one bank, counts the pages
// those runs need and then draws them, with paintHeader adding the title block and page number to
// each page. The total has to be known before the first page is drawn, since each header names it.
// For a PDF, writePdf sets up the writer and hands it to paint. Names from the catalogue are
// decoded from 8-bit text, while the chart's own words go through the translation lookup.
QString fromCatalogue(const std::string& name) {
    // Catalogue names are 8-bit text of the system's code page, as the window shows them.
    return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

// In the language of the program that prints: the window's, or English for the command.
QString translated(const char* text) {
    // The context has to match the one in the QT_TRANSLATE_NOOP marks of the callers; with another
    // one the lookup finds nothing and the English text comes back.
    return QCoreApplication::translate("tesseler::BankChart", text);
}

// Sizes are in points, so the text has the same size on paper at any resolution. The style hint
// lets Qt pick another sans-serif font where DejaVu Sans is not installed.
QFont sized(qreal points, bool bold = false, bool italic = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The slots of one bank, in display order.
struct BankGroup {
    std::int32_t bank = -1;
    // Points into the vector given to groupByBank, which must outlive the groups and stay
    // unchanged. In paint that is the chart's own slots_.
    std::vector<const ArrangementListing::Slot*> slots;
};

// Starts a new group whenever the bank differs from that of the slot before, so display order is
// kept and nothing is sorted. Banks 0, 0, 1, 0 give three groups, the last one for bank 0 again.
// No slots give no groups.
std::vector<BankGroup> groupByBank(const std::vector<ArrangementListing::Slot>& slots) {
    std::vector<BankGroup> groups;
    for (const auto& slot : slots) {
        if (groups.empty() || groups.back().bank != slot.bank) {
            groups.push_back({slot.bank, {}});
        }
        groups.back().slots.push_back(&slot);
    }
    return groups;
}

} // namespace

// Sizes in the device's pixels, from its resolution.
struct BankChart::Layout {
    // The metrics are built from the fonts, so the fonts must stay declared before them: members
    // are initialised in the order of declaration. Passing the device makes the metrics measure in
    // its pixels, the same unit as width and height.
    explicit Layout(QPaintDevice& device)
        : width(device.width()), height(device.height()), titleFont(sized(15, true)),
          subtitleFont(sized(9)), bankFont(sized(12, true)), slotFont(sized(9.5)),
          changedFont(sized(9.5, true)), factoryFont(sized(7, false, true)),
          titleMetrics(titleFont, &device), subtitleMetrics(subtitleFont, &device),
          bankMetrics(bankFont, &device), slotMetrics(slotFont, &device),
          factoryMetrics(factoryFont, &device) {
        rowHeight = slotMetrics.lineSpacing() * 1.35;
        // Holds what paintHeader draws: the title, then 2.3 subtitle lines down to the rule, which
        // leaves at least 0.3 of a line below it. Room for the legend is kept even when it is not
        // drawn, so tables start at the same height on every chart.
        headerHeight = titleMetrics.lineSpacing() + subtitleMetrics.lineSpacing() * 2.6;
        bankHeight = bankMetrics.lineSpacing() * 1.6;
        footerHeight = subtitleMetrics.lineSpacing() * 1.5;
        gutter = slotMetrics.horizontalAdvance(QStringLiteral("MMM"));
        // With two columns there is one gutter between them: a width of 1000 and a gutter of 60
        // give columns of 470.
        columnWidth = (width - gutter * (columns - 1)) / columns;
        // Whole rows that fit under the heading and above the page number: 850 pixels left and
        // rows of 20 give 42. The minimum of 1 keeps perPage in paint above zero, which it divides
        // by and steps by.
        rowsPerColumn = std::max(
            1, static_cast<int>((height - headerHeight - bankHeight - footerHeight) / rowHeight));
    }

    static constexpr int columns = 2;
    qreal width;
    qreal height;
    QFont titleFont, subtitleFont, bankFont, slotFont, changedFont, factoryFont;
    QFontMetricsF titleMetrics, subtitleMetrics, bankMetrics, slotMetrics, factoryMetrics;
    qreal rowHeight = 0, headerHeight = 0, bankHeight = 0, footerHeight = 0, gutter = 0;
    qreal columnWidth = 0;
    int rowsPerColumn = 1;
};

BankChart::BankChart(std::vector<ArrangementListing::Slot> slots, QString source, QDate date)
    : slots_(std::move(slots)), source_(std::move(source)), date_(date) {}

QString BankChart::title() {
    return translated(QT_TRANSLATE_NOOP("tesseler::BankChart", "Bank chart"));
}

// Joins source, ISO date and, if a slot is changed, the count. Each placeholder is filled before
// its piece is joined to the rest, so a "%1" in the source's name is printed as it stands.
QString BankChart::subtitle() const {
    const auto changed = ArrangementListing::changedCount(slots_);
    const QString separator = QStringLiteral("  \u00B7  ");
    QString text =
        translated(QT_TRANSLATE_NOOP("tesseler::BankChart", "Arrangement: %1")).arg(source_) +
        separator + date_.toString(Qt::ISODate);
    // The factory's own arrangement has nothing to count.
    if (changed > 0) {
        text += separator +
                (changed == 1 ? translated(QT_TRANSLATE_NOOP("tesseler::BankChart",
                                                             "1 slot changed from the factory"))
                              : translated(QT_TRANSLATE_NOOP("tesseler::BankChart",
                                                             "%1 slots changed from the factory"))
                                    .arg(changed));
    }
    return text;
}

// Gives the text whether or not a slot is changed; paintHeader decides if it is drawn.
QString BankChart::legend() {
    return translated(QT_TRANSLATE_NOOP("tesseler::BankChart",
                                        "* changed from the factory arrangement; the factory's "
                                        "program of the slot follows in small type"));
}

// Works down the page with y as the baseline of the next line. Changes to the steps here must
// still fit in Layout's headerHeight, because paint starts the bank heading there without asking
// where the rule ended. Page numbers count from 1.
void BankChart::paintHeader(QPainter& painter, const Layout& layout, int page, int pages) const {
    painter.setPen(Qt::black);
    painter.setFont(layout.titleFont);
    qreal y = layout.titleMetrics.ascent();
    painter.drawText(QPointF(0, y), title());
    y += layout.titleMetrics.descent() + layout.subtitleMetrics.ascent() +
         layout.subtitleMetrics.leading();
    painter.setFont(layout.subtitleFont);
    // Elided in the middle, so that a long source name does not push the date and the count at the
    // end off the page.
    painter.drawText(QPointF(0, y),
                     layout.subtitleMetrics.elidedText(subtitle(), Qt::ElideMiddle, layout.width));
    y += layout.subtitleMetrics.lineSpacing();
    // Nothing is marked when nothing is changed.
    if (ArrangementListing::changedCount(slots_) > 0) {
        painter.drawText(QPointF(0, y), legend());
    }
    y += layout.subtitleMetrics.descent() + layout.subtitleMetrics.lineSpacing() * 0.3;
    painter.drawLine(QPointF(0, y), QPointF(layout.width, y));

    const QString number =
        translated(QT_TRANSLATE_NOOP("tesseler::BankChart", "Page %1 of %2")).arg(page).arg(pages);
    // Right-aligned by its measured width, in the strip that footerHeight keeps free of rows.
    painter.drawText(QPointF(layout.width - layout.subtitleMetrics.horizontalAdvance(number),
                             layout.height - layout.subtitleMetrics.descent()),
                     number);
}

bool BankChart::paint(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    // Made once for the whole chart, so all pages share the same measures.
    const Layout layout(device);
    // Measured in the regular font for all rows, so that numbers and names line up whether a row
    // is bold or not.
    const qreal numberWidth = layout.slotMetrics.horizontalAdvance(QStringLiteral("* 000  "));
    const qreal starWidth = layout.slotMetrics.horizontalAdvance(QStringLiteral("* "));
    const auto groups = groupByBank(slots_);
    const auto perPage = static_cast<std::size_t>(layout.rowsPerColumn * Layout::columns);
    int pages = 0;
    for (const BankGroup& group : groups) {
        // Rounds up, as a bank's last page may be partly filled: 128 slots at 80 a page give (128
        // + 79) / 80 = 2. The loop below must split the groups in the same way, or the total in
        // the header is wrong.
        pages += static_cast<int>((group.slots.size() + perPage - 1) / perPage);
    }
    int page = 0;
    for (const BankGroup& group : groups) {
        for (std::size_t first = 0; first < group.slots.size(); first += perPage) {
            // The device starts out on its first page, so a new one is asked for only from the
            // second on. The increment also makes page the number that the header prints.
            if (page++ > 0) {
                device.newPage();
            }
            paintHeader(painter, layout, page, pages);
            painter.setFont(layout.bankFont);
            QString heading = QString::fromStdString(ArrangementListing::bankTitle(group.bank));
            if (first > 0) {
                heading += translated(QT_TRANSLATE_NOOP("tesseler::BankChart", " (continued)"));
            }
            const qreal bankTop = layout.headerHeight;
            painter.drawText(QPointF(0, bankTop + layout.bankMetrics.ascent()), heading);

            // What is left of the bank, up to a full page: of 128 slots at 80 a page, the second
            // page gets 48.
            const std::size_t count = std::min(perPage, group.slots.size() - first);
            // Fill the first column before the second, at most rowsPerColumn rows each.
            const auto rows = static_cast<std::size_t>(
                std::min<std::size_t>(layout.rowsPerColumn, (count + 1) / Layout::columns));
            // Short pages are balanced over both columns: 5 slots give (5 + 1) / 2 = 3 rows, so
            // slots 0 to 2 go left and 3 and 4 right. It is the divisor for column and row below,
            // hence at least 1.
            const std::size_t perColumn = std::max<std::size_t>(rows, 1);
            for (std::size_t k = 0; k < count; ++k) {
                const ArrangementListing::Slot& slot = *group.slots[first + k];
                const auto column = static_cast<qreal>(k / perColumn);
                const auto row = static_cast<qreal>(k % perColumn);
                const qreal x = column * (layout.columnWidth + layout.gutter);
                const qreal y = bankTop + layout.bankHeight + row * layout.rowHeight +
                                layout.slotMetrics.ascent();
                // Set anew for each slot, since the factory note of the slot before leaves its
                // small font on the painter.
                painter.setFont(slot.changed ? layout.changedFont : layout.slotFont);
                if (slot.changed) {
                    painter.drawText(QPointF(x, y), QStringLiteral("*"));
                }
                painter.drawText(QPointF(x + starWidth, y),
                                 QStringLiteral("%1").arg(slot.program, 3, 10, QLatin1Char('0')));
                const qreal nameX = x + numberWidth;
                const qreal room = layout.columnWidth - numberWidth;
                // Taken from the font just set, because a bold name is wider and has to be cut
                // sooner.
                const QFontMetricsF nameMetrics(painter.font(), &device);
                const QString name = fromCatalogue(slot.name);
                QString shown = nameMetrics.elidedText(name, Qt::ElideRight, room);
                painter.drawText(QPointF(nameX, y), shown);
                if (slot.changed) {
                    // The note gets what the name leaves: with room for 400, a name of 300 and a
                    // gap of 10, it has 90. The difference can fall below zero after a long name,
                    // hence the limit at 0 when the note is elided.
                    const qreal used = nameMetrics.horizontalAdvance(shown) +
                                       layout.slotMetrics.horizontalAdvance(QStringLiteral("  "));
                    painter.setFont(layout.factoryFont);
                    // A factory program without a name is told by its slot.
                    const QString factoryName =
                        slot.factoryName.empty()
                            ? QString::fromStdString(
                                  ArrangementListing::slotText(slot.bank, slot.program))
                            : fromCatalogue(slot.factoryName);
                    const QString factory =
                        translated(QT_TRANSLATE_NOOP("tesseler::BankChart", "(factory: %1)"))
                            .arg(factoryName);
                    painter.drawText(QPointF(nameX + used, y),
                                     layout.factoryMetrics.elidedText(factory, Qt::ElideRight,
                                                                      std::max(0.0, room - used)));
                }
            }
        }
    }
    // Ended here rather than by the destructor, so that the caller gets the result.
    return painter.end();
}

bool BankChart::writePdf(QIODevice& out, Paper paper) const {
    // The page layout has to be set before paint, which takes its sizes from the writer; they are
    // those of the area inside the margins.
    QPdfWriter writer(&out);
    writer.setTitle(title() + QStringLiteral(": ") + source_);
    writer.setCreator(QStringLiteral("Preset Tesseler"));
    writer.setPageLayout(
        QPageLayout(QPageSize(paper == Paper::a4 ? QPageSize::A4 : QPageSize::Letter),
                    QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    return paint(writer);
}

} // namespace tesseler
