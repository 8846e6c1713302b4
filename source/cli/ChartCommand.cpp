// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChartCommand.h"

#include "ArgumentChecks.h"
#include "ArrangementCommands.h"
#include "chart/BankChart.h"
#include "presets/ArrangementFileError.h"
#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"

#include <QDate>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tesseler {

namespace {

struct ChartOptions {
    std::filesystem::path pdf;
    std::string paper = "a4";
    std::filesystem::path arrangement;
    bool factory = false;
};

// Qt's notes to developers (such as an unset XDG_RUNTIME_DIR) are not for the command's user;
// only its errors are shown, while the chart is made.
class QtErrorsOnly {
public:
    QtErrorsOnly() : previous_(qInstallMessageHandler(&QtErrorsOnly::show)) {}
    ~QtErrorsOnly() { qInstallMessageHandler(previous_); }
    QtErrorsOnly(const QtErrorsOnly&) = delete;
    QtErrorsOnly& operator=(const QtErrorsOnly&) = delete;

private:
    static void show(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::cerr << "tesseler: " << text.toStdString() << '\n';
        }
    }
    QtMessageHandler previous_;
};

void chart(const CliContext& context, const ChartOptions& options) {
    PresetStore store = openStore(context);
    // The user's arrangement is known by where it is kept, not by the file that holds it.
    QString source =
        QStringLiteral("your arrangement (%1)")
            .arg(QString::fromStdString(store.userPackagePath().parent_path().string()));
    if (options.factory) {
        store.modified() = store.factory();
        source = QStringLiteral("the factory arrangement");
    } else if (!options.arrangement.empty()) {
        // Only the chart sees it: the user package file is left as it is.
        const ArrangementLoadReport report = store.loadArrangement(options.arrangement);
        if (report.skipped() > 0) {
            std::cerr << "tesseler: " << report.describeSkipped() << '\n';
        }
        source = QString::fromStdString(options.arrangement.filename().string());
    }
    const BankChart chart(ArrangementListing::of(store, store.modified()), source,
                          QDate::currentDate());

    // Qt draws the PDF's text with the fonts of a GUI platform; the offscreen one needs no
    // display.
    int argc = 3;
    char name[] = "tesseler";
    char platformOption[] = "-platform";
    char platform[] = "offscreen";
    char* argv[] = {name, platformOption, platform, nullptr};
    const QtErrorsOnly quiet;
    const QGuiApplication application(argc, argv);

    const QString path = QString::fromStdString(options.pdf.string());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(options.pdf.string() +
                                 ": cannot write: " + file.errorString().toStdString());
    }
    if (!chart.writePdf(file, options.paper == "letter" ? BankChart::Paper::letter
                                                        : BankChart::Paper::a4)) {
        file.cancelWriting();
        throw std::runtime_error(options.pdf.string() + ": the chart could not be drawn");
    }
    if (!file.commit()) {
        throw std::runtime_error(options.pdf.string() +
                                 ": cannot write: " + file.errorString().toStdString());
    }
}

} // namespace

void registerChartCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ChartOptions>();
    CLI::App* command = app.add_subcommand(
        "chart", "Write a printable bank chart of the user's arrangement as a PDF file");
    command->add_option("FILE.pdf", options->pdf, "The PDF file to write")->required();
    command->add_option("--paper", options->paper, "a4 (default) or letter")
        ->check(ArgumentChecks::oneOf({"a4", "letter"}))
        ->type_name("a4|letter");
    command
        ->add_option("--arrangement", options->arrangement,
                     "Chart this arrangement file instead (the user's arrangement is untouched)")
        ->type_name("FILE");
    command->add_flag("--factory", options->factory, "Chart the factory arrangement instead")
        ->excludes("--arrangement");
    command->callback([&context, options] { chart(context, *options); });
}

} // namespace tesseler
