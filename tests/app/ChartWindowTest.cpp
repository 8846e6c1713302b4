// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "PdfText.h"
#include "WindowFixture.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::WindowFixture;

// The bank chart from the window: printed through a print-to-file printer, and saved as a PDF.
class ChartWindowTest : public ::testing::Test {
protected:
    // Declared before the window, which is made from it, so the window is destroyed first and the
    // fixture's folder and prompts outlive it.
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();

    // A fatal failure here keeps the test body from running, so no key or click goes to a window
    // that never appeared.
    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Matches the whole text, including the ampersand that marks the mnemonic: "Save chart as
    // P&DF..." is found, "Save chart as PDF..." is not.
    QAction* action(const QString& text) const {
        for (QAction* candidate : window->actions()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    QString path(const char* name) const {
        return fixture.folder.filePath(QString::fromLatin1(name));
    }
    // Looks the slot up in the factory arrangement, so the name is the one the slot had before any
    // change, whatever the window shows now.
    std::string nameAt(int bank, int program) const {
        const PresetStore& store = window->store();
        return store.nameOf(PresetStore::findBySlot(store.factory(), bank, program).offset);
    }
    std::string pdfText(const QString& pdf) const {
        return test::pdfText(pdf.toStdString(), fixture.userFolder());
    }
};

TEST_F(ChartWindowTest, PrintNamesTheLoadedFileUntilTheArrangementChanges) {
    const QString file = path("gig.tessel");
    // One line gives one slot: target bank and program, then the factory bank and program it
    // takes. Here 7:2 takes the program of 7:8, which the checks on the printed text below rely
    // on.
    test::writeText(file.toStdString(), "7,2,7,8\r\n");
    fixture.prompts->fileAnswers = {file};
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("loadButton")),
                      Qt::LeftButton);

    // Cancelled in the print dialog: nothing is printed.
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    // The count includes a dialog that was cancelled, so the print that goes through below must
    // bring it to 2.
    EXPECT_EQ(fixture.prompts->printDialogs, 1);

    fixture.prompts->printToFile = path("printed.pdf");
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(fixture.prompts->printDialogs, 2);
    std::string text = pdfText(fixture.prompts->printToFile);
    EXPECT_NE(text.find("Arrangement: gig.tessel"), std::string::npos) << text;
    // A changed slot is marked with a star and its number, followed by the name it has now; the
    // factory name it replaced comes in brackets.
    EXPECT_NE(text.find("* 002 " + nameAt(7, 8)), std::string::npos) << text;
    EXPECT_NE(text.find("(factory: " + nameAt(7, 2) + ")"), std::string::npos) << text;

    // Undone, the arrangement is no longer the file's: the chart names the user package file.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    // Set just before the action is triggered, because the file dialog takes its answer from this
    // list.
    fixture.prompts->fileAnswers = {path("saved chart.pdf")};
    action(QStringLiteral("Save chart as P&DF..."))->trigger();
    EXPECT_EQ(fixture.prompts->fileDialogs.back(), QStringLiteral("PDF Files (*.pdf)|pdf"));
    text = pdfText(path("saved chart.pdf"));
    EXPECT_NE(text.find("Arrangement: modified.bin"), std::string::npos) << text;
    // Nothing changed: nothing counted, no mark explained.
    EXPECT_EQ(text.find("slots changed"), std::string::npos) << text;
    // The line that explains the star must be missing too, since undoing the load left no slot
    // marked.
    EXPECT_EQ(text.find("* changed"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 of "), std::string::npos) << text;
    EXPECT_NE(text.find("Bank 128 / GM Drums"), std::string::npos) << text;
}

TEST_F(ChartWindowTest, AChartThatCannotBeWrittenIsTold) {
    // The parent folder does not exist, so writing fails after the dialog has returned a path.
    fixture.prompts->fileAnswers = {path("no such folder/chart.pdf")};
    action(QStringLiteral("Save chart as P&DF..."))->trigger();
    // Fatal, because the next lines index the first message.
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages[0].icon, UserPrompts::Icon::error);
    EXPECT_TRUE(fixture.prompts->messages[0].text.contains(QStringLiteral("chart.pdf")));
}

} // namespace
} // namespace tesseler
