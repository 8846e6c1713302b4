/*
 * Reads the command line, then runs the main window until it closes. The constructor only records
 * what it found: an error text, a help request, a user folder or an arrangement file. run turns
 * that into an exit status: 0 after help or a normal end, 2 for a bad command line, 1 when the
 * window cannot be built. The window borrows the MIDI system held here, so it must be gone before
 * this object is.
 */
#include "CPresetTesselerApp.h"

#include "app/CPresetTesselerDlg.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>

namespace tesseler {

namespace {

QCommandLineOption userFolderOption() {
    return QCommandLineOption(
        QStringLiteral("user-folder"),
        QStringLiteral("Folder that holds the user package file (default: the user data folder)."),
        QStringLiteral("DIR"));
}

} // namespace

CPresetTesselerApp::CPresetTesselerApp(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Preset Tesseler"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));
    QApplication::setDesktopFileName(QStringLiteral("org.presettesseler.PresetTesseler"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Arrange the sound programs of a Tavrin or Olvane keyboard"));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOption(userFolderOption());
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("An arrangement file (*.tessel) to load when the window opens, as Load "
                       "would."),
        QStringLiteral("[FILE]"));
    // parse, unlike process, does not end the program on an error, so the text is kept for run to
    // print. Each return leaves the later fields unset.
    if (!parser.parse(QApplication::arguments())) {
        commandLineError_ = parser.errorText();
        return;
    }
    if (parser.positionalArguments().size() > 1) {
        commandLineError_ = QStringLiteral("one arrangement file at most");
        return;
    }
    // Reached only after a faultless parse, so a wrong option beside the help option is reported
    // as an error.
    if (parser.isSet(help)) {
        helpRequested_ = true;
        std::fputs(qPrintable(parser.helpText()), stdout);
        return;
    }
    if (parser.isSet(QStringLiteral("user-folder"))) {
        userFolder_ =
            std::filesystem::path(parser.value(QStringLiteral("user-folder")).toStdString());
    }
    if (!parser.positionalArguments().isEmpty()) {
        arrangementFile_ = parser.positionalArguments().constFirst();
    }
}

int CPresetTesselerApp::run() {
    if (helpRequested_) {
        return 0;
    }
    if (!commandLineError_.isEmpty()) {
        std::fprintf(stderr, "preset-tesseler: %s\n", qPrintable(commandLineError_));
        return 2;
    }
    // Declared outside the try block, which covers building the window only; an exception thrown
    // later is not reported as a failed start.
    std::unique_ptr<CPresetTesselerDlg> window;
    try {
        CPresetTesselerDlg::Options options;
        options.userFolder = userFolder_;
        options.midi = &midi_;
        window = std::make_unique<CPresetTesselerDlg>(std::move(options));
    } catch (const std::exception& e) {
        // The arrangement cannot be shown without its store: say why and end in order.
        std::fprintf(stderr, "preset-tesseler: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Norvale Program Tesseler"),
                              QCoreApplication::translate("tesseler::CPresetTesselerApp",
                                                          "The program cannot start:\n%1")
                                  .arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    if (!arrangementFile_.isEmpty()) {
        // Once the window is on screen, so that what Load says stands in front of it.
        QTimer::singleShot(0, window.get(), [w = window.get(), file = arrangementFile_] {
            // The timer fires once exec below runs the event loop, and not at all if the window is
            // gone by then.
            w->openArrangement(file);
        });
    }
    window->exec();
    window.reset();
    return 0;
}

} // namespace tesseler
