// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "TreeRows.h"
#include "WindowFixture.h"
#include "presets/PresetStore.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::fileBytes;
using test::WindowFixture;

// A shown window on a fresh user folder, driven with real mouse and key events.
class UnsavedChangesTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    const std::vector<std::uint8_t> factoryPackage = PresetStore::factoryPackageBytes();

    void SetUp() override { show(*window); }

    // Shown and active, so that its shortcuts work.
    static void show(MainWindow& shown) {
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        shown.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    }
    // Drops a Factory program on the Modified row in the same bank at `targetRow`.
    static void drop(MainWindow& on, int bankRow, int programRow, int targetRow) {
        test::dropFactoryProgram(on.factoryTree(), on.modifiedTree(), bankRow, programRow,
                                 targetRow);
    }
    void click(const char* button) {
        QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    }
    void undo() { QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier); }
    void redo() {
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    bool marked() const { return window->windowTitle().startsWith(QLatin1Char('*')); }
    QString label(int bankRow, int programRow) const {
        return test::labelOf(test::rowAt(window->modifiedTree(), bankRow, programRow));
    }
    QString actionText(const char* name) const {
        return window->action(QLatin1String(name))->text();
    }
};

TEST_F(UnsavedChangesTest, TheCaptionIsMarkedWhileChangesAreUnwritten) {
    const QString title = window->windowTitle();
    EXPECT_FALSE(marked());
    drop(*window, 0, 1, 3);
    EXPECT_TRUE(window->hasUnsavedChanges());
    EXPECT_EQ(window->windowTitle(), QLatin1Char('*') + title);
    undo();
    EXPECT_EQ(window->windowTitle(), title);
    redo();
    click("quitButton"); // writes
    EXPECT_EQ(window->windowTitle(), title);
}

// The close box and Alt+F4 (both a close request to the window) and Escape: with changes not yet
// written for the next start, the user chooses to keep them (written, as Quit writes them),
// discard them or stay; a save to an arrangement file does not write them for the next start.
TEST_F(UnsavedChangesTest, LeavingOffersToKeepWhatWouldBeLost) {
    enum class How { close, escape, altF4 };
    struct Case {
        const char* what;
        bool change;
        bool saveToFile; // Save... to an arrangement file after the change
        How how;
        int answer; // 0 Keep, 1 Discard, 2 Cancel
        bool closes;
        bool written; // the change is in the user package file afterwards
    };
    const Case cases[] = {
        {"no changes, close", false, false, How::close, -1, true, false},
        {"no changes, Escape", false, false, How::escape, -1, true, false},
        {"changes, close, Keep", true, false, How::close, 0, true, true},
        {"changes, Alt+F4, Keep", true, false, How::altF4, 0, true, true},
        {"changes, Escape, Discard", true, false, How::escape, 1, true, false},
        {"changes, close, Discard", true, false, How::close, 1, true, false},
        {"changes, close, Cancel", true, false, How::close, 2, false, false},
        {"changes, Escape, Cancel", true, false, How::escape, 2, false, false},
        {"saved to a file, Alt+F4, Keep", true, true, How::altF4, 0, true, true},
        {"saved to a file, Alt+F4, Cancel", true, true, How::altF4, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture own;
        auto leaving = own.makeWindow();
        show(*leaving);
        if (c.change) {
            drop(*leaving, 0, 1, 3);
        }
        if (c.saveToFile) {
            QTemporaryDir files;
            own.prompts->fileAnswers = {files.filePath(QStringLiteral("mine.tessel"))};
            QTest::keyClick(leaving.get(), Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(QFileInfo::exists(files.filePath(QStringLiteral("mine.tessel"))));
        }
        if (c.answer >= 0) {
            own.prompts->choiceAnswers = {c.answer};
        }
        switch (c.how) {
        case How::escape:
            QTest::keyClick(leaving.get(), Qt::Key_Escape);
            break;
        case How::altF4: // the window manager's close request
        case How::close:
            leaving->close();
            break;
        }
        ASSERT_EQ(own.prompts->choices.size(), c.change ? 1u : 0u);
        if (c.change) {
            const auto& asked = own.prompts->choices.front();
            EXPECT_EQ(asked.text, QStringLiteral("Keep your changes for the next start?"));
            EXPECT_EQ(asked.answers, (QStringList{QStringLiteral("Keep"), QStringLiteral("Discard"),
                                                  QStringLiteral("Cancel")}));
        }
        EXPECT_EQ(leaving->isVisible(), !c.closes);
        EXPECT_EQ(leaving->hasUnsavedChanges(), c.change && !c.written);
        EXPECT_EQ(fileBytes(own.userPackage()) != factoryPackage, c.written);
        if (c.written) {
            const PresetStore next(own.userFolder());
            EXPECT_EQ(PresetStore::findBySlot(next.modified(), 7, 3).offset,
                      PresetStore::findBySlot(next.factory(), 7, 1).offset);
        }
    }
}

// The changes a session's end kept (SIGTERM, SIGHUP: MainWindow::endSession) are offered back at
// the next start: taken, they are unsaved changes again; either way the kept file goes.
TEST_F(UnsavedChangesTest, ChangesKeptAtASessionsEndAreOfferedBackAtTheNextStart) {
    drop(*window, 0, 1, 3);
    const QString dropped = label(0, 3);
    window->endSession();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fixture.prompts->choices.empty()); // nobody is asked at a session's end
    EXPECT_EQ(fileBytes(fixture.userPackage()), factoryPackage);
    window.reset();
    for (const bool takeBack : {true, false}) {
        SCOPED_TRACE(takeBack ? "taken back" : "declined");
        fixture.prompts->questions.clear();
        fixture.prompts->answerYes = takeBack;
        window = fixture.makeWindow();
        show(*window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.prompts->questions.empty(); }, 5000));
        EXPECT_TRUE(fixture.prompts->questions.front().startsWith(QStringLiteral("Changes kept")));
        EXPECT_EQ(label(0, 3) == dropped, takeBack);
        EXPECT_EQ(window->hasUnsavedChanges(), takeBack);
        EXPECT_FALSE(QFileInfo::exists(
            QString::fromStdString((fixture.userFolder() / "unsaved.tessel").string())));
        window->endSession(); // taken back, they are kept once more for the second round
    }
}

TEST_F(UnsavedChangesTest, EscapeInTheMiddleOfADragEndsTheDragOnly) {
    const QString before = label(0, 3);
    QTreeView* tree = window->modifiedTree();
    int source = 0;
    // Escape while the drag is held over 007:003, then the release there.
    test::dragTo(
        window->factoryTree(), test::rowAt(window->factoryTree(), 0, 1), tree->viewport(),
        test::centreOf(tree, test::rowAt(tree, 0, 3)), [&] { source = window->dragSource(); },
        true);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(window->dragSource(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(window->dropHighlight().isValid());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(fixture.prompts->choices.empty());
    EXPECT_EQ(label(0, 3), before); // the release dropped nothing
    EXPECT_FALSE(marked());
}

TEST_F(UnsavedChangesTest, DropsResetAndLoadAreUndoneAndRedone) {
    const QString factory3 = label(0, 3);
    const QString factory5 = label(0, 5);
    EXPECT_EQ(actionText("undoAction"), QStringLiteral("&Undo"));
    EXPECT_FALSE(window->action(QStringLiteral("undoAction"))->isEnabled());

    drop(*window, 0, 1, 3);
    const QString dropped = label(0, 3);
    ASSERT_NE(dropped, factory3);
    EXPECT_EQ(actionText("undoAction"), QStringLiteral("&Undo Drop on 007:003"));
    undo();
    EXPECT_EQ(label(0, 3), factory3);
    EXPECT_FALSE(marked());
    EXPECT_EQ(actionText("redoAction"), QStringLiteral("&Redo Drop on 007:003"));
    redo();
    EXPECT_EQ(label(0, 3), dropped);
    EXPECT_TRUE(marked());

    // Reset writes the file at once: nothing unsaved after it, the drop unsaved again after Undo.
    click("resetButton");
    EXPECT_EQ(label(0, 3), factory3);
    EXPECT_FALSE(marked());
    EXPECT_EQ(fileBytes(fixture.userPackage()), factoryPackage);
    undo();
    EXPECT_EQ(label(0, 3), dropped);
    EXPECT_TRUE(marked());
    redo();
    EXPECT_EQ(label(0, 3), factory3);
    EXPECT_FALSE(marked());

    const QString file = fixture.folder.filePath(QStringLiteral("five.tessel"));
    test::writeBytes(file.toStdString(), {'7', ',', '5', ',', '7', ',', '1', '\r', '\n'});
    fixture.prompts->fileAnswers = {file};
    click("loadButton");
    const QString loaded = label(0, 5);
    EXPECT_NE(loaded, factory5);
    EXPECT_TRUE(marked());
    EXPECT_EQ(actionText("undoAction"), QStringLiteral("&Undo Load five.tessel"));
    undo();
    EXPECT_EQ(label(0, 5), factory5);
    EXPECT_FALSE(marked());
    redo();
    EXPECT_EQ(label(0, 5), loaded);
    EXPECT_TRUE(fixture.prompts->messages.empty());
}

TEST_F(UnsavedChangesTest, LoadOfWhatIsNoArrangementChangesNothingAndSkippedLinesAreTold) {
    drop(*window, 0, 1, 3);
    const QString dropped = label(0, 3);
    const QString empty = fixture.folder.filePath(QStringLiteral("empty.tessel"));
    test::writeBytes(empty.toStdString(), {});
    fixture.prompts->fileAnswers = {empty};
    click("loadButton");
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().icon, UserPrompts::Icon::error);
    EXPECT_EQ(fixture.prompts->messages.front().text,
              QStringLiteral("no line of %1 names a slot; nothing was changed").arg(empty));
    EXPECT_EQ(label(0, 3), dropped);
    EXPECT_EQ(actionText("undoAction"), QStringLiteral("&Undo Drop on 007:003"));

    const QString some = fixture.folder.filePath(QStringLiteral("some.tessel"));
    const std::string text = "7,5,7,1\r\nnonsense\r\n";
    test::writeBytes(some.toStdString(), {text.begin(), text.end()});
    fixture.prompts->fileAnswers = {some};
    click("loadButton");
    ASSERT_EQ(fixture.prompts->messages.size(), 2u);
    EXPECT_EQ(fixture.prompts->messages.back().icon, UserPrompts::Icon::warning);
    EXPECT_EQ(fixture.prompts->messages.back().caption, QStringLiteral("Some lines were skipped"));
    EXPECT_TRUE(fixture.prompts->messages.back().text.startsWith(
        QStringLiteral("1 of 2 lines of %1 was skipped").arg(some)));
    EXPECT_EQ(actionText("undoAction"), QStringLiteral("&Undo Load some.tessel"));
}

// Another program writing the user package file while the window is open: a command, or a
// second window on the same folder.
TEST_F(UnsavedChangesTest, WithNothingUnsavedTheWindowTakesTheFileAsItChanged) {
    const QString before = label(0, 0);
    {
        PresetStore command(fixture.userFolder()); // what `tesseler assign 7:0 0:0` does
        const PresetEntry piano = PresetStore::findBySlot(command.factory(), 0, 0);
        PresetStore::assignSlot(command.modified(), 7, 0, piano.offset, piano.size);
        ASSERT_TRUE(command.writeUserPackage().written());
    }
    // Seen by the folder's watch, without any step of the user's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label(0, 0) != before; }, 10000));
    EXPECT_EQ(label(0, 0), QStringLiteral("007:000 Piano 1"));
    EXPECT_FALSE(marked());
    const auto written = fileBytes(fixture.userPackage());
    click("quitButton");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fileBytes(fixture.userPackage()), written); // the command's change stays
    EXPECT_TRUE(fixture.prompts->choices.empty());
}

TEST_F(UnsavedChangesTest, WithUnsavedChangesQuitAsksWhichArrangementToKeep) {
    struct Case {
        const char* what;
        int answer; // 0 keep this window's, 1 take the one on disk, 2 Cancel
        bool closes;
        bool keepsOthers; // the other window's change is in the file afterwards
    };
    const Case cases[] = {
        {"keep this window's", 0, true, false},
        {"take the one on disk", 1, true, true},
        {"cancel", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture own;
        auto mine = own.makeWindow();
        auto other = own.makeWindow();
        show(*mine);
        show(*other);
        drop(*mine, 0, 1, 3);  // unsaved in this window
        drop(*other, 0, 2, 4); // written by the other window's Quit
        QTest::mouseClick(other->findChild<QPushButton*>(QStringLiteral("quitButton")),
                          Qt::LeftButton);
        ASSERT_FALSE(other->isVisible());
        const auto othersFile = fileBytes(own.userPackage());

        own.prompts->choiceAnswers = {c.answer};
        QTest::mouseClick(mine->findChild<QPushButton*>(QStringLiteral("quitButton")),
                          Qt::LeftButton);

        ASSERT_EQ(own.prompts->choices.size(), 1u);
        EXPECT_EQ(own.prompts->choices.front().caption,
                  QStringLiteral("Arrangement changed on disk"));
        EXPECT_EQ(mine->isVisible(), !c.closes);
        const PresetStore after(own.userFolder());
        const bool othersKept = fileBytes(own.userPackage()) == othersFile;
        EXPECT_EQ(othersKept, c.keepsOthers);
        const PresetEntry mineAt = PresetStore::findBySlot(after.modified(), 7, 3);
        const PresetEntry dragged = PresetStore::findBySlot(after.factory(), 7, 1);
        EXPECT_EQ(mineAt.offset == dragged.offset, c.answer == 0);
    }
}

} // namespace
} // namespace tesseler
