// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChartActions.h"

#include "app/UserPrompts.h"
#include "chart/BankChart.h"
#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QPrinter>
#include <QSaveFile>
#include <QWidget>

namespace tesseler {

namespace {

// Prints the bank chart or saves it as a PDF. Both entries return at once while the busy hook says
// so, then ask the user for a target, and only after that build the chart through chartOf, so it
// shows the store and source as they are after the prompt. The hooks are called unchecked and must
// all be set.
BankChart chartOf(const PresetStore& store, const QString& source) {
    return BankChart(ArrangementListing::of(store, store.modified()), source, QDate::currentDate());
}

} // namespace

ChartActions::ChartActions(QWidget& window, UserPrompts& prompts, Hooks hooks)
    : QObject(&window), window_(&window), prompts_(&prompts), hooks_(std::move(hooks)) {
    auto* printAction = new QAction(tr("&Print chart..."), &window);
    printAction->setShortcut(QKeySequence::Print);
    // The shortcut fires only once the action is added to a widget; being the window's child is
    // not enough.
    printAction->setShortcutContext(Qt::WindowShortcut);
    connect(printAction, &QAction::triggered, this, &ChartActions::print);
    auto* pdfAction = new QAction(tr("Save chart as P&DF..."), &window);
    connect(pdfAction, &QAction::triggered, this, &ChartActions::saveAsPdf);
    auto* separator = new QAction(&window);
    separator->setSeparator(true);
    actions_ = {printAction, pdfAction, separator};
}

void ChartActions::print() {
    if (hooks_.busy()) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(BankChart::title());
    if (!prompts_->choosePrinter(window_, printer)) {
        return;
    }
    if (!chartOf(hooks_.store(), hooks_.source()).paint(printer)) {
        prompts_->message(window_, UserPrompts::Icon::error, tr("Print chart"),
                          tr("The chart could not be printed: the printer refused it."));
    }
}

void ChartActions::saveAsPdf() {
    if (hooks_.busy()) {
        return;
    }
    const QString path =
        prompts_->saveFileName(window_, tr("PDF Files (*.pdf)"), QStringLiteral("pdf"), QString());
    if (path.isEmpty()) {
        return;
    }
    // Only the US system gets letter paper; the UK imperial system gets A4, as the metric one
    // does.
    const BankChart::Paper paper = QLocale().measurementSystem() == QLocale::ImperialUSSystem
                                       ? BankChart::Paper::letter
                                       : BankChart::Paper::a4;
    QSaveFile file(path);
    // The order matters: QSaveFile writes to a temporary file until commit() puts it in place of
    // the target, so a failed open or write leaves an existing file as it was.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         chartOf(hooks_.store(), hooks_.source()).writePdf(file, paper) &&
                         file.commit();
    if (!written) {
        // Both texts go in with one arg call, so a "%2" within the path is not taken for a
        // placeholder.
        prompts_->message(window_, UserPrompts::Icon::error, tr("Save chart as PDF"),
                          tr("%1: cannot write: %2").arg(path, file.errorString()));
    }
}

} // namespace tesseler
