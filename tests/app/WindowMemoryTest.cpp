// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// What the window remembers between runs, kept in the test's own settings file.
#include "WindowMemory.h"

#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::WindowFixture;

// Uses seven paths against a limit of five. The files are never created, so the list must work
// from the names alone.
TEST(WindowMemory, KeepsFiveRecentFilesNewestFirstEachOnce) {
    const QTemporaryDir folder;
    const auto file = std::filesystem::path(folder.path().toStdString()) / "settings.ini";
    auto path = [&](int n) { return folder.filePath(QStringLiteral("f%1.tessel").arg(n)); };
    {
        WindowMemory memory(file);
        EXPECT_TRUE(memory.recentFiles().isEmpty());
        EXPECT_TRUE(memory.lastFolder().isEmpty());
        for (int n = 1; n <= 7; ++n) {
            memory.fileUsed(path(n));
        }
        // f1 and f2 have dropped off the end.
        EXPECT_EQ(memory.recentFiles(), (QStringList{path(7), path(6), path(5), path(4), path(3)}));
        // Using f5 again moves it to the front, giving 5, 7, 6, 4, 3; forgetting f6 then leaves
        // four entries, and f2 does not come back to fill the gap.
        memory.fileUsed(path(5));
        memory.forgetFile(path(6));
    }
    // The first memory is gone by now, so this one knows only what reached the settings file.
    const WindowMemory again(file);
    EXPECT_EQ(again.recentFiles(), (QStringList{path(5), path(7), path(4), path(3)}));
    EXPECT_EQ(again.lastFolder(), QDir(folder.path()).absolutePath());
}

// Each test gets its own user folder and settings file through the fixture, plus a separate folder
// for arrangement files. Windows made from the same fixture share the settings, which is how a
// test plays a second run of the program.
class WindowMemoryTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    QTemporaryDir files;

    QString file(const char* name) const { return files.filePath(QString::fromLatin1(name)); }
    static QPushButton* button(const MainWindow& window, const char* name) {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Takes the first of the window's own actions that carries a menu, or null if there is none.
    static QMenu* recentMenu(const MainWindow& window) {
        for (QAction* action : window.actions()) {
            if (action->menu() != nullptr) {
                return action->menu();
            }
        }
        return nullptr;
    }
    static PresetEntry slot00(const MainWindow& window) {
        return PresetStore::findBySlot(window.store().modified(), 0, 0);
    }
};

TEST_F(WindowMemoryTest, GeometryTheLastFolderAndRecentFilesOutliveTheWindow) {
    PresetEntry piano;
    {
        auto window = fixture.makeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->resize(760, 520);
        // The answer must be queued before the click, because the save dialog takes it while the
        // click is handled.
        fixture.prompts->fileAnswers = {file("factory.tessel")};
        QTest::mouseClick(button(*window, "saveButton"), Qt::LeftButton);
        // 0:0 plays the grand piano, as a drop would make it.
        piano = PresetStore::findBySlot(window->store().factory(), 7, 0);
        // The store is only reachable as const from here, hence the cast. The two saved files now
        // differ in slot 0:0, which the loads below rely on.
        PresetStore::assignSlot(const_cast<Presets&>(window->store().modified()), 0, 0,
                                piano.offset, piano.size);
        fixture.prompts->fileAnswers = {file("piano.tessel")};
        QTest::mouseClick(button(*window, "saveButton"), Qt::LeftButton);
        QTest::mouseClick(button(*window, "quitButton"), Qt::LeftButton);
        ASSERT_FALSE(window->isVisible());
    }

    auto window = fixture.makeWindow();
    EXPECT_EQ(window->size(), QSize(760, 520));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->recentFiles(), (QStringList{file("piano.tessel"), file("factory.tessel")}));
    // Both queued names were used up by the saves, so the prompt returns an empty name; it still
    // records the folder it was given.
    QTest::mouseClick(button(*window, "loadButton"), Qt::LeftButton); // cancelled
    ASSERT_FALSE(fixture.prompts->fileDialogFolders.empty());
    EXPECT_EQ(fixture.prompts->fileDialogFolders.back(), QDir(files.path()).absolutePath());

    QMenu* recent = recentMenu(*window);
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 piano.tessel"));
    EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("&2 factory.tessel"));
    // The piano must still be in 0:0 here, or loading the factory arrangement would change
    // nothing.
    ASSERT_EQ(slot00(*window).offset, piano.offset);
    recent->actions()[1]->trigger(); // as Load: one undoable change
    EXPECT_EQ(slot00(*window), PresetStore::findBySlot(window->store().factory(), 0, 0));
    EXPECT_TRUE(window->hasUnsavedChanges());
    EXPECT_EQ(window->recentFiles().front(), file("factory.tessel"));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(slot00(*window).offset, piano.offset);

    // A recent file that is gone says so, as Load would, and leaves the list.
    fixture.prompts->messages.clear();
    ASSERT_TRUE(QFile::remove(file("piano.tessel")));
    // Loading factory.tessel moved it to the front, so index 1 is now piano.tessel. The undo did
    // not touch that order.
    recentMenu(*window)->actions()[1]->trigger();
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().icon, UserPrompts::Icon::error);
    EXPECT_EQ(window->recentFiles(), QStringList{file("factory.tessel")});
    // The failed load leaves the arrangement as the undo left it.
    EXPECT_EQ(slot00(*window).offset, piano.offset);
}

// The file named on the command line is loaded as Load loads it: the same messages, one
// undoable change.
TEST_F(WindowMemoryTest, AFileOpenedAtStartIsLoadedAsLoadWould) {
    auto window = fixture.makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const PresetEntry piano = PresetStore::findBySlot(window->store().factory(), 7, 0);
    QFile text(file("start.tessel"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("0,0,7,0\r\nnot a line\r\n"); // slot 0:0 plays the factory's 7:0
    // Closing flushes the text to disk before the window reads it.
    text.close();

    window->openArrangement(file("start.tessel"));
    EXPECT_EQ(slot00(*window).offset, piano.offset);
    // The second line is the one reported; the first still took effect.
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().caption, QStringLiteral("Some lines were skipped"));
    EXPECT_EQ(window->recentFiles(), QStringList{file("start.tessel")});
    // A single undo must bring back both the factory slot and the unchanged state.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(slot00(*window), PresetStore::findBySlot(window->store().factory(), 0, 0));
    EXPECT_FALSE(window->hasUnsavedChanges());
}

} // namespace
} // namespace tesseler
