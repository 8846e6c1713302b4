// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "Application.h"

#include "SessionSignals.h"
#include "app/MainWindow.h"

#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <system_error>

namespace tesseler {

// Sets up the Qt application and its MIDI connection, then shows the main window and runs the
// event loop. The constructor only prepares; run() builds the window, queues the loading of a
// named file and connects the session's end to the window. A window that cannot be built ends the
// run with status 1, while a failure to hear the session's end is only reported on stderr.
Application::Application(int& argc, char** argv, const AppCommandLine& commandLine,
                         MidiSystem::Choice midiChoice, std::shared_ptr<MidiTrace> trace)
    : application_(argc, argv), midi_(midiChoice, std::move(trace)),
      userFolder_(commandLine.userFolder) {
    QApplication::setApplicationName(QStringLiteral("Preset Tesseler"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/preset-tesseler.svg")));
    QApplication::setDesktopFileName(QStringLiteral("org.presettesseler.PresetTesseler"));
    if (commandLine.arrangementFile) {
        // As QApplication::arguments() would have it.
        arrangementFile_ = QString::fromLocal8Bit(*commandLine.arrangementFile);
    }
}

int Application::run() {
    std::unique_ptr<MainWindow> window;
    try {
        MainWindow::Options options;
        options.userFolder = userFolder_;
        options.midi = &midi_;
        window = std::make_unique<MainWindow>(std::move(options));
    } catch (const std::exception& e) {
        // The arrangement cannot be shown without its store: say why and end in order.
        std::fprintf(stderr, "preset-tesseler: %s\n", e.what());
        QMessageBox::critical(
            nullptr, QStringLiteral("Norvale Program Tesseler"),
            QCoreApplication::translate("tesseler::Application", "The program cannot start:\n%1")
                .arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    if (!arrangementFile_.isEmpty()) {
        // Once the window is on screen, so that what Load says stands in front of it.
        QTimer::singleShot(0, window.get(), [w = window.get(), file = arrangementFile_] {
            w->openArrangement(file);
        });
    }
    std::unique_ptr<SessionSignals> session;
    try {
        // When this constructor throws, the connection is skipped and session stays null; the
        // program runs on without notice of the session's end.
        session = std::make_unique<SessionSignals>();
        QObject::connect(session.get(), &SessionSignals::sessionEnding, window.get(),
                         &MainWindow::endSession);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "preset-tesseler: the session's end cannot be heard: %s\n", e.what());
        SessionSignals::unblock();
    }
    window->show();
    const int status = QApplication::exec();
    // Both go while application_ and midi_ are still alive, as the window was given a plain
    // pointer to midi_. The sender of sessionEnding goes before its receiver.
    session.reset();
    window.reset();
    return status;
}

} // namespace tesseler
