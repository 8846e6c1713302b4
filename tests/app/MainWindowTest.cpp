// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AboutDialog.h"
#include "FileContents.h"
#include "TreeRows.h"
#include "WindowFixture.h"
#include "midi/MidiSystem.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace tesseler {
namespace {

using test::WindowFixture;
using test::writeBytes;

// One expected top-level row of a tree: its label, the bank number behind it and the number of
// program rows beneath it.
struct BankShape {
    QString text;
    int bank;
    int programs;
};

// Row i of the tree is held against entry i, so the order of the banks is checked as well as their
// content. A wrong row count ends this helper before a missing row is looked up, but the calling
// test goes on after it.
void expectShape(const QTreeView* tree, const std::vector<BankShape>& expected) {
    const QAbstractItemModel* rows = tree->model();
    ASSERT_EQ(rows->rowCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        const QModelIndex bank = test::rowAt(tree, static_cast<int>(i));
        EXPECT_EQ(bank.data().toString(), expected[i].text);
        EXPECT_EQ(bank.data(ArrangementModel::numberRole).toInt(), expected[i].bank);
        EXPECT_EQ(rows->rowCount(bank), expected[i].programs);
    }
}

// Every row must carry its slot, and every label must be the store's name for that slot; every
// bank is unfolded.
void expectLabelsMatchStore(const MainWindow& window, const QTreeView* tree,
                            const Presets& presets) {
    const QAbstractItemModel* rows = tree->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex bankRow = rows->index(i, 0);
        EXPECT_TRUE(tree->isExpanded(bankRow));
        const int bank = bankRow.data(ArrangementModel::numberRole).toInt();
        // Starts below the lowest program number, so that program 0 passes the check, and starts
        // afresh in each bank. As each number must be greater than the one before, a program
        // listed twice fails too.
        int previousProgram = -1;
        for (int j = 0; j < rows->rowCount(bankRow); ++j) {
            const QModelIndex row = rows->index(j, 0, bankRow);
            const int program = row.data(ArrangementModel::numberRole).toInt();
            EXPECT_GT(program, previousProgram);
            previousProgram = program;
            const PresetEntry entry = PresetStore::findBySlot(presets, bank, program);
            // The entry's offset is used on the next line, so a slot that the presets don't hold
            // ends the check here.
            ASSERT_FALSE(entry.isNotFound()) << bank << ":" << program;
            const std::string name = window.store().nameOf(entry.offset);
            // Both numbers are padded to three digits: bank 7, program 0 with the name "Grand
            // Piano" must read "007:000 Grand Piano".
            EXPECT_EQ(row.data().toString(),
                      QString::asprintf("%03d:%03d %s", bank, program, name.c_str()));
        }
    }
}

// The order is that of the display and not of the numbers: bank 7 comes before bank 0. The test of
// a replaced user package expects this same shape, so a change to the embedded data has to be
// entered here for both.
const std::vector<BankShape> embeddedShape{{QStringLiteral("Bank 7 / Keys Bank"), 7, 64},
                                           {QStringLiteral("Bank 0 / GM Bank"), 0, 128},
                                           {QStringLiteral("Bank 128 / GM Drums"), 128, 10}};

// Starts both trees from the embedded data and checks a few labels written out by hand, then every
// label against the store. The fixed labels are needed because a comparison with the store alone
// would pass if the store and the tree were wrong together.
TEST(MainWindow, EmbeddedDataFillsBothTreesInDisplayOrder) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    for (QTreeView* tree : {window->factoryTree(), window->modifiedTree()}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        expectShape(tree, embeddedShape);
        // The arguments count rows and are not bank or program numbers: the three banks 7, 0 and
        // 128 are rows 0, 1 and 2.
        EXPECT_EQ(test::labelOf(test::rowAt(tree, 0, 0)), QStringLiteral("007:000 Grand Piano"));
        EXPECT_EQ(test::labelOf(test::rowAt(tree, 1, 0)), QStringLiteral("000:000 Piano 1"));
        EXPECT_EQ(test::labelOf(test::rowAt(tree, 2, 0)), QStringLiteral("128:000 Standard Kit"));
        // The nameless drum program has no row; its neighbours do.
        EXPECT_EQ(test::rowAt(tree, 2, 8).data(ArrangementModel::numberRole).toInt(), 56);
        // Row 9 is the last of the ten drum rows, yet it stands for program 127: row and program
        // number part ways wherever a bank has gaps.
        EXPECT_EQ(test::rowAt(tree, 2, 9).data(ArrangementModel::numberRole).toInt(), 127);
        EXPECT_FALSE(tree->selectionModel()->hasSelection());
    }
    // Each tree is compared with its own side of the store, the factory presets or the modified
    // ones.
    expectLabelsMatchStore(*window, window->factoryTree(), window->store().factory());
    expectLabelsMatchStore(*window, window->modifiedTree(), window->store().modified());
}

TEST(MainWindow, WithoutKeyboardsTheDeviceListHoldsOnlyNoneSelected) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
    ASSERT_NE(combo, nullptr);
    // The entry for no keyboard is an item like the others, so an empty list has a count of 1 and
    // not 0.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<None>"));
    EXPECT_EQ(combo->currentIndex(), 0);
}

// F5 says at once that the window is looking, and the count replaces it once the look is done.
TEST(MainWindow, F5SaysItIsLookingForKeyboards) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Whatever start-up left in the status bar goes first, so that the text read after the key can
    // only have come later.
    window->statusBar()->clearMessage();
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Looking for keyboards\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->rescanRunning(); }, 10'000));
    // The event loop runs for another 20 ms after the search has ended, which gives work still
    // queued the chance to put up the count.
    QTest::qWait(20);
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("0 keyboard(s) found"));
}

// Environment variables set for a test's length, put back as they were after it.
class ScopedEnvironment {
public:
    // The old value is read before the new one overwrites it. Whether the variable was set is kept
    // apart, because qgetenv gives an empty array both for an unset variable and for an empty one.
    // Each name should be listed once: a second entry would save the first one's override as the
    // old value.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value, wasSet] : saved_) {
            if (wasSet) {
                qputenv(name, value);
            } else {
                // A variable that did not exist before is removed, as an empty value would still
                // count as set.
                qunsetenv(name);
            }
        }
    }
    // A second copy would put the old values back at the end of its own life, while the first
    // still relies on the new ones.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The names are kept as bare pointers, so the strings must outlive this object, as string
    // literals do.
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

// With no MIDI system to reach (JACK without a server, as the fallback of a kernel without a
// sequencer or asked for by TESSELER_MIDI_API), the device list says why where the keyboards
// would be, and so does the status bar; F5 looks again and says it once more.
TEST(MainWindow, WithoutAMidiSystemTheDeviceListSaysWhy) {
    // Must come before the table of cases, whose second entry calls MidiSystem::choose() while the
    // table is built. Being declared first, it is also destroyed last, after the windows and MIDI
    // systems of the loop. The process id keeps the server name apart from that of another run at
    // the same time, and JACK_NO_START_SERVER stops the JACK library from starting a server
    // itself.
    const ScopedEnvironment noServer{
        {"JACK_DEFAULT_SERVER",
         "tesseler-no-server-" + QByteArray::number(QCoreApplication::applicationPid())},
        {"JACK_NO_START_SERVER", "1"},
        {MidiSystem::apiVariable, "jack"}};
    struct Case {
        const char* name;
        MidiSystem::Choice choice;
        const char* why;
    };
    // The first case hands over a finished choice, so the fallback is tried whether or not this
    // machine's kernel has a sequencer. The second goes through the choice made from the
    // environment.
    const Case cases[] = {
        {"kernel without a sequencer",
         {MidiSystem::Api::jack, MidiSystem::Reason::noSequencer},
         "No JACK server is running and the kernel has no ALSA sequencer"},
        {"TESSELER_MIDI_API=jack", MidiSystem::choose(), "No JACK server is running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, which is given a pointer to it: locals are destroyed in
        // reverse order, so the window goes first.
        MidiSystem midi(c.choice, nullptr);
        WindowFixture fixture;
        MainWindow::Options options;
        options.userFolder = fixture.userFolder();
        options.watchDevices = false;
        options.midi = &midi;
        options.prompts = fixture.prompts;
        options.settingsFile = fixture.settingsFile();
        auto window = std::make_unique<MainWindow>(std::move(options));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
        const QString why = QString::fromLatin1(c.why);
        EXPECT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->currentText(), why);
        EXPECT_EQ(window->statusBar()->currentMessage(), why);

        QTest::keyClick(window.get(), Qt::Key_F5);
        // The search message has replaced the reason here, so finding the reason again below
        // proves that it was put up a second time.
        EXPECT_EQ(window->statusBar()->currentMessage(),
                  QStringLiteral("Looking for keyboards\u2026"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->rescanRunning(); }, 10'000));
        EXPECT_EQ(window->statusBar()->currentMessage(), why);
        EXPECT_EQ(combo->itemText(0), why);
        // The reason stays in the list and the status bar; no message is raised through the
        // prompts.
        EXPECT_TRUE(fixture.prompts->messages.empty());
    }
}

TEST(MainWindow, CaptionCarriesTheBuildVersionAndFirmwareLabelIsFixed) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    // The version macro is a string literal that the compiler joins to the text before it, so the
    // caption must match to its last character.
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Norvale Program Tesseler v" TESSELER_TEST_PROJECT_VERSION));
    auto* label = window->findChild<QLabel*>(QStringLiteral("firmwareVersionLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("2.0.101001"));
    EXPECT_NE(window->detector(), nullptr);
    EXPECT_EQ(window->detector()->watchedDevices().size(), 4u);
}

TEST(MainWindow, TabFollowsReadingOrderAndTheTreesGrowWithTheWindow) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Left to right, top to bottom, as the eye reads the window.
    const QStringList readingOrder{QStringLiteral("loadButton"),     QStringLiteral("saveButton"),
                                   QStringLiteral("filterEdit"),     QStringLiteral("factoryTree"),
                                   QStringLiteral("modifiedTree"),   QStringLiteral("deviceCombo"),
                                   QStringLiteral("infoButton"),     QStringLiteral("resetButton"),
                                   QStringLiteral("downloadButton"), QStringLiteral("quitButton")};
    // Focus is put on the first control by hand, since the loop notes the focused widget before it
    // presses Tab. Ten names are noted and ten Tabs pressed, so the last Tab leads from quitButton
    // back to loadButton. The window has to be active by now, or there may be no focus widget to
    // ask.
    window->findChild<QWidget*>(readingOrder.front())->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    for (int i = 0; i < readingOrder.size(); ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, readingOrder);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), readingOrder.front()); // round again
    // The trees show which of them has the focus.
    for (QTreeView* tree : {window->factoryTree(), window->modifiedTree()}) {
        EXPECT_EQ(tree->focusPolicy(), Qt::StrongFocus);
        EXPECT_TRUE(tree->currentIndex().isValid()) << tree->objectName().toStdString();
    }

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize before = window->modifiedTree()->size();
    window->resize(window->size() + QSize(200, 150));
    QTest::qWait(20);
    // The window grows by 200 by 150 pixels. The trees share the added width, so each is asked for
    // only a little over 50 of it, while more than 100 of the added height must reach them. The
    // factory tree's width is measured against the modified tree's old one, which relies on the
    // two starting out about equally wide.
    EXPECT_GT(window->factoryTree()->width(), before.width() + 50);
    EXPECT_GT(window->modifiedTree()->height(), before.height() + 100);
}

// At twice the scale (QT_SCALE_FACTOR=2) a 1366×768 screen leaves 683×384 device-independent
// pixels, of which the title bar and a panel take some 40: the window fits, the trees giving up
// their room first, and every control stays within it.
TEST(MainWindow, EveryControlCanBeReachedAtTwiceTheScaleOnA1366By768Screen) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize screen(683, 384 - 40);
    // The layout's minimum and the one set on the window both apply, so the larger counts in each
    // direction: 600×300 and 640×0 would give 640×300.
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(smallest.width(), screen.width());
    EXPECT_LE(smallest.height(), screen.height());
    // The controls are checked at the window's own minimum, which is no larger than the room on
    // the screen if the checks above hold.
    window->resize(smallest);
    QTest::qWait(20);
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (const QWidget* control : controls) {
        // Left out are hidden widgets, those that can't take the focus, and those in a window of
        // their own, such as menus, whose place says nothing about this window.
        if (!control->isVisibleTo(window.get()) || control->focusPolicy() == Qt::NoFocus ||
            control->window() != window.get()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        // A widget's position is relative to its parent, so it is converted to the window's
        // coordinates before the comparison.
        const QRect place(control->mapTo(window.get(), QPoint()), control->size());
        EXPECT_TRUE(window->rect().contains(place));
        // A control squeezed to no height can still count as lying within the window, so its
        // height is checked separately.
        EXPECT_GT(control->height(), 0);
    }
}

TEST(MainWindow, ReplacedUserPackageIsReportedOnceTheWindowShows) {
    WindowFixture fixture;
    std::filesystem::create_directories(fixture.userFolder());
    // Three bytes that can't be a package have to be in place before the window is made, as its
    // store opens the user folder then.
    writeBytes(fixture.userPackage(), {1, 2, 3});
    auto window = fixture.makeWindow();
    EXPECT_TRUE(fixture.prompts->messages.empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.prompts->messages.empty(); }, 5000));
    const auto& message = fixture.prompts->messages.front();
    EXPECT_EQ(message.text,
              QString::fromStdString(window->store().replacedUserPackage()->describe()));
    // A fresh factory copy took its place, so both trees agree.
    expectShape(window->modifiedTree(), embeddedShape);
    // Showing the window a second time must not repeat the report. The wait gives a wrongly
    // repeated one time to arrive.
    window->hide();
    window->show();
    QTest::qWait(50);
    EXPECT_EQ(fixture.prompts->messages.size(), 1u);
}

TEST(MainWindow, EveryCommandHasItsPlaceInTheMenuBar) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->menuBar()->isVisible());
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) {
        QStringList entries;
        // Each entry of the menu bar has to carry a menu, since it is used here without a check.
        for (const QAction* action : menu->menu()->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        // A menu becomes one line, its title followed by its entries with "-" for a separator, so
        // a single comparison covers order, wording, separators and Alt letters.
        menus << menu->text() + QStringLiteral(": ") + entries.join(QLatin1Char('|'));
    }
    EXPECT_EQ(menus,
              (QStringList{
                  QStringLiteral("&File: &Load...|&Save...|Recent &arrangement files|-|"
                                 "&Print chart...|Save chart as P&DF...|-|&Quit"),
                  QStringLiteral("&Edit: &Undo|&Redo|-|&Copy Program|&Paste Program on "
                                 "Slot|Res&tore factory program|-|&Find..."),
                  QStringLiteral("&Keyboard: &Download|&Info...|&Rescan Devices|Co&mpare With"),
                  QStringLiteral("&Help: &About Norvale Program Tesseler..."),
              }));
    // The trees keep their context menu: what acts on a node, and the undo history.
    for (QTreeView* tree : {window->factoryTree(), window->modifiedTree()}) {
        // With this policy Qt builds the context menu from the widget's own list of actions, so an
        // equal list means the same entries in the same order.
        EXPECT_EQ(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_EQ(tree->actions(), window->contextActions());
    }
    EXPECT_EQ(window->contextActions().size(), 8); // two separators among them
    // No two entries of a menu, nor two of the window's own Alt letters, share a letter.
    EXPECT_EQ(test::mnemonicClashes(*window), QStringList());
}

TEST(MainWindow, AboutBoxOpensFromF1AndFromTheHelpMenu) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    int opened = 0;
    QString caption;
    // Has to be called before the step that opens the box: the modal box holds up that step until
    // it is closed, and the timer fires from the box's own event loop. If another modal widget or
    // none is active then, nothing is closed or counted.
    auto closeAboutSoon = [&] {
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            if (about != nullptr) {
                ++opened;
                caption = about->windowTitle();
                QTest::keyClick(about, Qt::Key_Escape);
            }
        });
    };
    closeAboutSoon();
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(opened, 1);
    // A click on Help opens its menu; a click on its one entry opens the box.
    QMenuBar* bar = window->menuBar();
    QAction* help = bar->actions().back();
    // Menu entries are actions and not widgets, so the click goes to the bar at the place where it
    // draws the entry.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->menu()->isVisible(); }, 2000));
    // The timer fires only once and so is set again. It is set after the wait for the menu,
    // because that wait runs the event loop and would use it up before the box is open.
    closeAboutSoon();
    QMenu* menu = help->menu();
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().front()).center());
    // The count runs on from the F1 part, so 2 means that the click opened the box exactly once.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(caption, QStringLiteral("About Norvale Program Tesseler"));
    EXPECT_TRUE(window->isVisible());
}

// The one project version, as in the caption.
TEST(MainWindow, AboutCarriesTheProjectVersion) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    // The box is never shown, as its label can be read without that. It lives on the stack with
    // the window as its parent, so it must be destroyed before the window, which its later
    // declaration ensures.
    const AboutDialog about(window.get());
    const auto* version = about.findChild<QLabel*>(QStringLiteral("versionLabel"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(),
              QStringLiteral("Norvale Program Tesseler, Version " TESSELER_TEST_PROJECT_VERSION));
}

} // namespace
} // namespace tesseler
