// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Shows the window on the current display and saves a picture of it with its frame, optionally in
// the middle of a download to the first keyboard found, with a text in the find field, or compared
// with an arrangement file. Used by scripts/screenshot-window.sh under Xvfb with a window manager,
// in the environment's language.
//   tesseler-window-screenshot OUT.png USER_FOLDER [PERCENT | --find TEXT | --compare FILE]
#include "app/AppTranslator.h"
#include "app/DownloadPlatform.h"
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Nobody answers: messages are printed instead of shown; a file dialog answers `file`.
class PrintedPrompts : public tesseler::UserPrompts {
public:
    explicit PrintedPrompts(QString file) : file_(std::move(file)) {}
    void message(QWidget*, Icon, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    int choose(QWidget*, Icon, const QString&, const QString&, const QStringList&,
               int safest) override {
        return safest;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return file_;
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }

private:
    QString file_;
};

int percentShown(const tesseler::MainWindow& window) {
    const QString text = window.findChild<QLabel*>(QStringLiteral("statusText"))->text();
    return text.endsWith(QLatin1Char('%')) ? text.chopped(1).trimmed().toInt() : -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const tesseler::AppTranslator translator; // the language LANGUAGE or LANG asks for
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s OUT.png USER_FOLDER [PERCENT | --find TEXT | --compare FILE]\n",
                     argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool find = argc > 4 && std::string_view(argv[3]) == "--find";
    const bool compare = argc > 4 && std::string_view(argv[3]) == "--compare";
    const int atPercent = argc > 3 && !find && !compare ? std::atoi(argv[3]) : -1;

    tesseler::MainWindow::Options options;
    options.userFolder = std::filesystem::path(argv[2]);
    options.platform = tesseler::createDownloadPlatform();
    options.prompts =
        std::make_shared<PrintedPrompts>(compare ? QString::fromLocal8Bit(argv[4]) : QString());
    // Settings of its own, beside the user folder: the pictures show a first start.
    options.settingsFile = std::filesystem::path(std::string(argv[2]) + ".ini");
    tesseler::MainWindow window(std::move(options));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    if (find) {
        window.findChild<QLineEdit*>(QStringLiteral("filterEdit"))
            ->setText(QString::fromLocal8Bit(argv[4]));
    }
    if (compare) {
        window.action(QStringLiteral("compareFileAction"))->trigger();
    }
    if (atPercent >= 0) {
        window.download();
        if (!QTest::qWaitFor([&] { return percentShown(window) >= atPercent; }, 120'000)) {
            std::fprintf(stderr, "the download did not reach %d%%\n", atPercent);
            return 1;
        }
    }
    // The window manager frames the window a moment after it shows (nothing to wait for
    // without one).
    (void)QTest::qWaitFor([&] { return window.frameGeometry().height() > window.height(); }, 5'000);
    QTest::qWait(300); // let it paint
    // From the screen, so that the window manager's frame is in the picture.
    QRect frame = window.frameGeometry();
    if (frame.width() < window.width() || frame.height() < window.height()) {
        frame = window.geometry(); // the window manager's frame could not be read: the window alone
    }
    const QPixmap picture =
        window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!picture.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(out));
    std::fflush(stdout);
    // A download may still run on its worker; the picture is all that was wanted.
    std::_Exit(0);
}
