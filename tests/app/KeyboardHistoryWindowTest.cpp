// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// What the window says each keyboard holds, from the download history, and the user's
// arrangement compared with another.
#include "ArrangementModel.h"
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "FileContents.h"
#include "TempFolder.h"
#include "TreeRows.h"
#include "WindowFixture.h"
#include "history/KeyboardHistory.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::NoKeyboardPlatform;
using test::WindowFixture;
using Ending = DownloadOutcome::Ending;
using Slot = ArrangementModel::Slot;

class TwoKeyboards final : public NoKeyboardPlatform {
public:
    std::vector<DownloadDevice> enumerateDevices() override {
        return {DownloadDevice{2, 0, 0, "Alpha", false}, DownloadDevice{1, 1, 1, "Bravo", false},
                DownloadDevice{1, 2, 2, "Charlie", false}};
    }
};

void record(const std::filesystem::path& folder, const std::string& keyboard,
            DownloadOutcome outcome, std::vector<PresetEntry> slots) {
    HistoryEntry entry;
    entry.when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    entry.keyboard = keyboard;
    entry.model = 2;
    entry.outcome = std::move(outcome);
    entry.slots = std::move(slots);
    ASSERT_TRUE(KeyboardHistory(folder).record(entry).recorded);
}

// Alpha took the factory arrangement whole; Bravo's last download failed at frame 3; Charlie
// was never downloaded to.
TEST(KeyboardHistoryWindow, TheDeviceListTellsWhatEachKeyboardHoldsAndAHalfWrittenOneStandsOut) {
    WindowFixture fixture;
    const PresetStore store(fixture.userFolder());
    record(fixture.userFolder(), "Alpha", {Ending::complete, 896, 896, std::nullopt, ""},
           store.factory().entries);
    record(fixture.userFolder(), "Bravo", {Ending::failed, 896, 2, 0x24, "ERR_VERIFY"},
           store.factory().entries);
    const auto window = fixture.makeWindow(std::make_unique<TwoKeyboards>());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
    ASSERT_EQ(combo->count(), 4);

    EXPECT_EQ(combo->itemText(1), QStringLiteral("Alpha"));
    EXPECT_TRUE(combo->itemData(1, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Alpha holds the arrangement sent ")));
    EXPECT_FALSE(combo->itemIcon(1).isNull());

    EXPECT_EQ(combo->itemText(2), QStringLiteral("Bravo (half-written)"));
    EXPECT_FALSE(combo->itemIcon(2).isNull());
    EXPECT_EQ(combo->itemData(2, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    const QString bravo = combo->itemData(2, Qt::ToolTipRole).toString();
    EXPECT_TRUE(bravo.contains(QStringLiteral("failed at frame 3 of 896 (ERR_VERIFY)")))
        << bravo.toStdString();
    EXPECT_TRUE(bravo.endsWith(QStringLiteral("Power it off and on and download again.")))
        << bravo.toStdString();

    EXPECT_EQ(combo->itemText(3), QStringLiteral("Charlie"));
    EXPECT_TRUE(combo->itemIcon(3).isNull());
    EXPECT_EQ(combo->itemData(3, Qt::ToolTipRole).toString(),
              QStringLiteral("Nothing was downloaded to Charlie yet."));

    // The status bar says what the keyboard chosen holds.
    ASSERT_EQ(combo->currentIndex(), 1);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(window->statusBar()->currentMessage(), bravo);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Nothing was downloaded to Charlie yet."));
}

// The user's arrangement (7:0 playing 7:5's program) compared with the factory's: the one slot
// that differs is marked, its bank too, and the tooltip says what the other has there.
TEST(KeyboardHistoryWindow, TheComparedSlotsAreMarkedUntilTheComparisonIsCleared) {
    test::TempFolder folder;
    PresetStore store(folder.path());
    const PresetEntry program = PresetStore::findBySlot(store.factory(), 7, 5);
    PresetStore::assignSlot(store.modified(), 7, 0, program.offset, program.size);
    ArrangementModel model(store, ArrangementModel::Side::modified, QGuiApplication::palette());
    QAbstractItemModelTester checks{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    const auto compared = [&](Slot slot) {
        return model.indexOf(slot).data(ArrangementModel::comparedRole).toBool();
    };
    EXPECT_FALSE(model.comparing());
    EXPECT_FALSE(compared({7, 0}));
    const QVariant plainBackground = model.indexOf({7, 0}).data(Qt::BackgroundRole);

    model.compareWith(store.factory().entries, QStringLiteral("the factory arrangement"));
    EXPECT_TRUE(model.comparing());
    EXPECT_EQ(model.differingCount(), 1);
    EXPECT_TRUE(compared({7, 0}));
    EXPECT_FALSE(compared({7, 1}));
    EXPECT_FALSE(compared({0, 0}));
    EXPECT_TRUE(model.bankIndex(7).data(ArrangementModel::comparedRole).toBool());
    EXPECT_FALSE(model.bankIndex(0).data(ArrangementModel::comparedRole).toBool());
    const QModelIndex marked = model.indexOf({7, 0});
    EXPECT_TRUE(marked.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(marked.data(Qt::FontRole).value<QFont>().bold()) << "also changed";
    EXPECT_NE(marked.data(Qt::BackgroundRole), plainBackground);
    const QString tip = marked.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Differs from the factory arrangement, which plays "
                                              "007:000 ")))
        << tip.toStdString();

    // The marks follow the arrangement: the slot given back its program is no longer marked.
    EXPECT_TRUE(model.restoreFactory(marked));
    EXPECT_EQ(model.differingCount(), 0);
    EXPECT_FALSE(compared({7, 0}));

    PresetStore::assignSlot(store.modified(), 0, 1, program.offset, program.size);
    model.reload();
    EXPECT_TRUE(compared({0, 1}));
    model.clearComparison();
    EXPECT_FALSE(model.comparing());
    EXPECT_FALSE(compared({0, 1}));
    EXPECT_FALSE(model.indexOf({0, 1}).data(Qt::FontRole).value<QFont>().italic());
}

// Keyboard → Compare With: the user's tree (7:0 playing 7:5's program) against an arrangement
// file of the factory arrangement, then against what a half-written keyboard last received.
TEST(KeyboardHistoryWindow, CompareWithMarksTheUsersTreeUntilCleared) {
    WindowFixture fixture;
    {
        PresetStore store(fixture.userFolder());
        const std::filesystem::path factoryFile = fixture.userFolder() / "factory.tessel";
        store.saveArrangement(factoryFile); // still the factory's
        record(fixture.userFolder(), "Bravo", {Ending::failed, 896, 2, 0x24, "ERR_VERIFY"},
               store.factory().entries);
        const PresetEntry program = PresetStore::findBySlot(store.factory(), 7, 5);
        PresetStore::assignSlot(store.modified(), 7, 0, program.offset, program.size);
        PresetStore::assignSlot(store.modified(), 0, 3, program.offset, program.size);
        ASSERT_TRUE(store.writeUserPackage().written());
    }
    const auto window = fixture.makeWindow(std::make_unique<TwoKeyboards>());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTreeView* tree = window->modifiedTree();
    const auto marked = [&](std::int32_t bank, std::int32_t program) {
        return test::rowOf(tree, bank, program).data(ArrangementModel::comparedRole).toBool();
    };
    QAction* clear = window->action(QStringLiteral("clearComparisonAction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());

    fixture.prompts->fileAnswers = {
        QString::fromStdString((fixture.userFolder() / "factory.tessel").string())};
    window->action(QStringLiteral("compareFileAction"))->trigger();
    EXPECT_TRUE(marked(7, 0));
    EXPECT_TRUE(marked(0, 3));
    EXPECT_FALSE(marked(7, 1));
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(
        QStringLiteral("Slots that differ from factory.tessel: 2")))
        << window->statusBar()->currentMessage().toStdString();
    const QString tip = test::rowOf(tree, 7, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Differs from factory.tessel, which plays 007:000 ")))
        << tip.toStdString();

    // The marks follow the arrangement: a restored slot is no longer marked.
    tree->setCurrentIndex(test::rowOf(tree, 0, 3));
    tree->setFocus();
    window->action(QStringLiteral("restoreAction"))->trigger();
    EXPECT_FALSE(marked(0, 3));
    EXPECT_TRUE(marked(7, 0));

    window->action(QStringLiteral("clearComparisonAction"))->trigger();
    EXPECT_FALSE(marked(7, 0));
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(fixture.prompts->messages.empty());

    // Against what Bravo last received, which it holds only half: the same marks, and a warning.
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
    combo->setCurrentIndex(2);
    window->action(QStringLiteral("compareKeyboardAction"))->trigger();
    EXPECT_TRUE(marked(7, 0));
    EXPECT_FALSE(marked(0, 3));
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages[0].caption, QStringLiteral("Keyboard half-written"));

    // Charlie was never downloaded to: nothing to compare with, and the marks stay.
    combo->setCurrentIndex(3);
    window->action(QStringLiteral("compareKeyboardAction"))->trigger();
    ASSERT_EQ(fixture.prompts->messages.size(), 2u);
    EXPECT_EQ(fixture.prompts->messages[1].text,
              QStringLiteral("Nothing was downloaded to Charlie yet, so what it holds is not "
                             "known."));
    EXPECT_TRUE(marked(7, 0));
}

TEST(KeyboardHistoryWindow, ADownloadNamesTheArrangementFileItCameFromWhileUnchanged) {
    // Loaded from a file and sent as loaded, the history names the file; changed since, none.
    test::WindowFixture fixture;
    test::TempFolder files;
    const std::filesystem::path gig = files.path() / "gig.tessel";
    test::writeText(gig, "7,2,7,8\r\n");
    test::FakeKeyboard keyboard;
    // The download locks are the user's on the whole machine: a name of this run's own.
    const std::string name = "Fake Olvane " + std::to_string(QCoreApplication::applicationPid());
    keyboard.devices = {DownloadDevice{2, 0, 0, name, false}};
    auto window = fixture.makeWindow(std::make_unique<test::FakePlatform>(keyboard));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    fixture.prompts->fileAnswers = {QString::fromStdString(gig.string())};
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("loadButton")),
                      Qt::LeftButton);
    const auto download = [&] {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("downloadButton")),
                          Qt::LeftButton);
        return QTest::qWaitFor([&] { return !window->downloadRunning(); }, 60'000);
    };
    ASSERT_TRUE(download());
    const auto lastFile = [&] {
        const auto contents = KeyboardHistory(fixture.userFolder()).read();
        const KeyboardRecord* record = contents.find(name);
        return record == nullptr ? std::string{"(none recorded)"} : record->last().file;
    };
    EXPECT_EQ(lastFile(), std::filesystem::absolute(gig).string());

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier); // no longer the file's
    ASSERT_TRUE(download());
    EXPECT_EQ(lastFile(), "");
}

// Trouble with the history is told in a box, once while it lasts, and never stops a download: a
// damaged file is set aside when the list first reads it (and the download is recorded in a new
// one); one of a later version is left alone, so the download is not recorded, which is told too.
TEST(KeyboardHistoryWindow, HistoryTroubleIsToldOnceAndNeverStopsADownload) {
    const struct {
        const char* name;
        const char* file;
        const char* atStart;
        const char* afterDownload; // a second box, or none
        bool recorded;
    } cases[] = {
        {"damaged", "{\"format\": \"not closed", "was damaged", nullptr, true},
        {"a later version's",
         "{\"format\": \"Preset Tesseler keyboard history\", \"version\": 99, \"keyboards\": []}",
         "is left as it is", "This download was not recorded.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WindowFixture fixture;
        const std::filesystem::path file = KeyboardHistory(fixture.userFolder()).path();
        test::writeText(file, c.file);
        test::FakeKeyboard keyboard;
        const std::string name =
            "Fake Olvane " + std::to_string(QCoreApplication::applicationPid());
        keyboard.devices = {DownloadDevice{2, 0, 0, name, false}};
        auto window = fixture.makeWindow(std::make_unique<test::FakePlatform>(keyboard));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const auto told = [&] {
            std::vector<QString> texts;
            for (const auto& m : fixture.prompts->messages) {
                if (m.caption == QStringLiteral("Download history")) {
                    EXPECT_EQ(m.icon, UserPrompts::Icon::warning);
                    texts.push_back(m.text);
                }
            }
            return texts;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told().empty(); }, 5'000));
        EXPECT_TRUE(told()[0].contains(QString::fromLatin1(c.atStart))) << told()[0].toStdString();

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("downloadButton")),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, 60'000));
        EXPECT_EQ(keyboard.frames.size(), 896u) << "the download went on regardless";
        const std::size_t expected = c.afterDownload == nullptr ? 1 : 2;
        // The box comes once what the download's end set off is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return told().size() >= expected; }, 5'000));
        QCoreApplication::processEvents();
        const auto texts = told();
        ASSERT_EQ(texts.size(), expected);
        if (c.afterDownload != nullptr) {
            EXPECT_TRUE(texts[1].endsWith(QString::fromLatin1(c.afterDownload)))
                << texts[1].toStdString();
        }
        EXPECT_EQ(KeyboardHistory(fixture.userFolder()).read().find(name) != nullptr, c.recorded);
    }
}

} // namespace
} // namespace tesseler
