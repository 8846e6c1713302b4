// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TreeRows.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::fileBytes;
using test::labelsOf;
using test::WindowFixture;
using test::writeBytes;

// Drives the window's Download, Reset, Save, Load and Quit buttons, and its other ways of closing,
// against a user package in the fixture's folder. Tests first rearrange two slots, so that a
// command which changes or writes nothing can be told from one that does. They then compare the
// Modified tree's labels, the bytes of the package file and the prompts the fixture recorded.
// Dialog answers have to be set before the click that needs them.
class CommandsTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    // The yardstick for the file on disk: equal bytes mean the arrangement was never written
    // there, or was reset.
    std::vector<std::uint8_t> factoryPackage = PresetStore::factoryPackageBytes();

    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The fatal check only leaves this helper, not the test that called it; the button's name is
    // printed to show which one was missing.
    void click(const char* button) {
        auto* widget = window->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Gives slot 7:3 the program of 7:1 and 0:0 the program of 128:0, as two drops would.
    void rearrange() {
        // The store is edited directly, past the window's own commands, which is why the tree has
        // to be refreshed at the end.
        auto& modified = const_cast<Presets&>(window->store().modified());
        // Each row is target bank and program, then source bank and program. Sources are read from
        // the factory arrangement, not the modified one, so neither assignment affects the other
        // and a second call gives the same result.
        for (auto [bank, program, fromBank, fromProgram] :
             {std::array{7, 3, 7, 1}, std::array{0, 0, 128, 0}}) {
            const PresetEntry from =
                PresetStore::findBySlot(window->store().factory(), fromBank, fromProgram);
            PresetStore::assignSlot(modified, bank, program, from.offset, from.size);
        }
        // Without this the labels would still show the old arrangement, and tests that compare
        // them would prove nothing.
        window->showArrangement();
    }

    QString path(const char* name) const {
        return fixture.folder.filePath(QString::fromLatin1(name));
    }
};

TEST_F(CommandsTest, DownloadWithoutDestinationOnlyTellsTheUser) {
    rearrange();
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* status = window->findChild<QLabel*>(QStringLiteral("statusText"));
    // Values a finished or running download could have left; the refused click must not touch
    // them.
    bar->setRange(0, 10);
    bar->setValue(4);
    status->setText(QStringLiteral("40%"));

    click("downloadButton");

    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    const auto& message = fixture.prompts->messages.front();
    EXPECT_EQ(message.icon, UserPrompts::Icon::information);
    EXPECT_EQ(message.caption, QStringLiteral("No download destination"));
    EXPECT_EQ(message.text, QStringLiteral("Select a valid device for downloading"));
    EXPECT_EQ(fileBytes(fixture.userPackage()), factoryPackage); // nothing written
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(status->text(), QStringLiteral("40%"));
    EXPECT_FALSE(window->downloadRunning());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(CommandsTest, ResetBringsBackTheFactoryArrangementAndAFreshPackageFile) {
    rearrange();
    window->store().writeUserPackage();
    // Makes sure the file really differs before Reset, otherwise the equality below would hold
    // even if Reset wrote nothing.
    ASSERT_NE(fileBytes(fixture.userPackage()), factoryPackage);

    click("resetButton");

    EXPECT_EQ(labelsOf(window->modifiedTree()), labelsOf(window->factoryTree()));
    EXPECT_EQ(fileBytes(fixture.userPackage()), factoryPackage);
    EXPECT_TRUE(fixture.prompts->messages.empty());
}

TEST_F(CommandsTest, SaveLoadRoundTripAndCancelledDialogsChangeNothing) {
    rearrange();
    const QStringList arranged = labelsOf(window->modifiedTree());

    // Reset stands between each save and load, so the arrangement seen afterwards can only come
    // from the file.
    fixture.prompts->fileAnswers = {path("first.tessel")};
    click("saveButton");
    click("resetButton");
    fixture.prompts->fileAnswers = {path("first.tessel")};
    click("loadButton");
    EXPECT_EQ(labelsOf(window->modifiedTree()), arranged);

    fixture.prompts->fileAnswers = {path("second.tessel")};
    click("saveButton");
    click("resetButton");
    fixture.prompts->fileAnswers = {path("second.tessel")};
    click("loadButton");
    EXPECT_EQ(labelsOf(window->modifiedTree()), arranged);
    // The second file was saved from what the first one loaded, so equal bytes show that nothing
    // is lost or reordered on the way.
    EXPECT_EQ(fileBytes(path("first.tessel").toStdString()),
              fileBytes(path("second.tessel").toStdString()));

    // Cancelled: no file, no change.
    click("resetButton");
    const QStringList reset = labelsOf(window->modifiedTree());
    // A null path is what a cancelled dialog returns.
    fixture.prompts->fileAnswers = {QString()};
    click("loadButton");
    fixture.prompts->fileAnswers = {QString()};
    click("saveButton");
    EXPECT_EQ(labelsOf(window->modifiedTree()), reset);
    // Two saves, the package and its lock file.
    EXPECT_EQ(QDir(fixture.folder.path()).entryList(QDir::Files).size(), 4);

    for (const QString& dialog : fixture.prompts->fileDialogs) {
        EXPECT_EQ(dialog, QStringLiteral("Tessel Files (*.tessel)|tessel"));
    }
    // Save, load, save, load, then the cancelled load and save; Reset opens no dialog.
    EXPECT_EQ(fixture.prompts->fileDialogs.size(), 6u);
    EXPECT_TRUE(fixture.prompts->messages.empty());
}

TEST_F(CommandsTest, LoadOfAMissingFileShowsAnErrorAndKeepsTheTree) {
    rearrange();
    const QStringList before = labelsOf(window->modifiedTree());
    fixture.prompts->fileAnswers = {path("missing.tessel")};
    click("loadButton");
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().icon, UserPrompts::Icon::error);
    EXPECT_TRUE(fixture.prompts->messages.front().text.contains(QStringLiteral("missing.tessel")));
    // The rearranged slots survive the failed load, so the tree is neither emptied nor reset.
    EXPECT_EQ(labelsOf(window->modifiedTree()), before);
}

TEST_F(CommandsTest, QuitWritesTheArrangementForTheNextStart) {
    rearrange();
    const QStringList arranged = labelsOf(window->modifiedTree());
    click("quitButton");
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(fileBytes(fixture.userPackage()), factoryPackage);
    // The first window is gone before the next one is made on the same folder, so the arrangement
    // can only reach it through the package file.
    window.reset();
    auto next = fixture.makeWindow();
    EXPECT_EQ(labelsOf(next->modifiedTree()), arranged);
}

TEST_F(CommandsTest, CloseBoxAndEscapeLeaveWithoutWriting) {
    // Both ways run on the same window, which is hidden but not destroyed by closing, so each
    // round shows it again.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        window->show();
        rearrange();
        if (escape) {
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            window->close();
        }
        EXPECT_FALSE(window->isVisible());
        // The arrangement differs from the factory's at this point, so unchanged bytes mean that
        // closing did not save it.
        EXPECT_EQ(fileBytes(fixture.userPackage()), factoryPackage);
    }
}

TEST_F(CommandsTest, QuitTellsWhenTheArrangementCannotBeWrittenAndLetsTheUserStay) {
    rearrange();
    // The new file cannot be written beside the old one.
    const test::FileSizeLimit limit(4096);
    // Answering no to the question after the failed write keeps the window open, with the
    // arrangement still in it.
    fixture.prompts->answerYes = false;
    click("quitButton");
    ASSERT_EQ(fixture.prompts->questions.size(), 1u);
    EXPECT_TRUE(window->isVisible());

    // The size limit still holds, so this write fails as well and the question comes again; yes
    // leaves without saving.
    fixture.prompts->answerYes = true;
    click("quitButton");
    EXPECT_EQ(fixture.prompts->questions.size(), 2u);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace tesseler
