// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Changed slots marked against the factory, Restore, copy and paste from the keyboard, and the
// find field: on a shown window, with real key and mouse events.
#include "ProgramFindProxy.h"
#include "TreeRows.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::changedRowsOf;
using test::click;
using test::labelOf;
using test::programsOf;
using test::rowAt;
using test::WindowFixture;

class SlotEditingTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    QTreeView* factory = window->factoryTree();
    QTreeView* modified = window->modifiedTree();
    QLineEdit* filter = window->findChild<QLineEdit*>(QStringLiteral("filterEdit"));

    void SetUp() override {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static void ctrl(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers more = {}) {
        QTest::keyClick(widget, key, Qt::ControlModifier | more);
    }
    QString countText() const {
        return window->findChild<QLabel*>(QStringLiteral("changedCountLabel"))->text();
    }
    PresetEntry factoryEntry(int bank, int slot) const {
        return PresetStore::findBySlot(window->store().factory(), bank, slot);
    }
    PresetEntry modifiedEntry(int bank, int slot) const {
        return PresetStore::findBySlot(window->store().modified(), bank, slot);
    }
    // Right-clicks the node and chooses the entry of the context menu that opens.
    void chooseFromContextMenu(QTreeView* tree, const QModelIndex& row, const QString& entry) {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    EXPECT_TRUE(action->isEnabled());
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    chosen = true;
                    return;
                }
            }
            menu->close();
        });
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, test::centreOf(tree, row));
        EXPECT_TRUE(chosen) << entry.toStdString();
        // The offscreen platform gives the activation back to no one when the menu closes.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(SlotEditingTest, APasteMarksTheSlotRestoreAndUndoTakeTheMarkAway) {
    EXPECT_EQ(changedRowsOf(modified), QStringList());
    EXPECT_EQ(countText(), QString());

    click(factory, rowAt(factory, 0, 1)); // 007:001
    ctrl(factory, Qt::Key_C);
    const auto target = [&] { return rowAt(modified, 0, 3); }; // 007:003
    const QString factoryLabel = labelOf(target());
    click(modified, target());
    ctrl(modified, Qt::Key_V);

    const QString pasted = QStringLiteral("007:003 ") + labelOf(rowAt(factory, 0, 1)).mid(8);
    EXPECT_EQ(labelOf(target()), pasted);
    EXPECT_EQ(modifiedEntry(7, 3).offset, factoryEntry(7, 1).offset);
    EXPECT_EQ(changedRowsOf(modified), QStringList{pasted});
    EXPECT_TRUE(target().data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(target().data(Qt::DecorationRole).value<QIcon>().isNull());
    const QString tip = target().data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(factoryLabel)) << tip.toStdString();
    EXPECT_EQ(countText(), QStringLiteral("1 slot changed"));
    EXPECT_EQ(changedRowsOf(factory), QStringList()); // the Factory tree is never marked

    chooseFromContextMenu(modified, target(), QStringLiteral("Res&tore factory program"));
    EXPECT_EQ(labelOf(target()), factoryLabel);
    EXPECT_EQ(modifiedEntry(7, 3), factoryEntry(7, 3));
    EXPECT_EQ(changedRowsOf(modified), QStringList());
    EXPECT_FALSE(target().data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(countText(), QString());

    // Each was one step: the first undo brings the paste back, the second the factory program.
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(labelOf(target()), pasted);
    EXPECT_EQ(modified->currentIndex(), target()); // the slot stays chosen
    EXPECT_TRUE(modified->selectionModel()->isSelected(target()));
    EXPECT_EQ(changedRowsOf(modified), QStringList{pasted});
    EXPECT_EQ(countText(), QStringLiteral("1 slot changed"));
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(labelOf(target()), factoryLabel);
    EXPECT_EQ(changedRowsOf(modified), QStringList());
    EXPECT_FALSE(window->hasUnsavedChanges());
}

// A drop marks like a paste; Restore is offered only on a changed slot of the Modified tree.
TEST_F(SlotEditingTest, MarksFollowDropsAndRestoreIsOfferedOnlyWhereItChangesSomething) {
    const QModelIndex target = rowAt(modified, 1, 0); // 000:000
    test::dragTo(factory, rowAt(factory, 0, 0), modified->viewport(),
                 test::centreOf(modified, target));
    ASSERT_EQ(modifiedEntry(0, 0).offset, factoryEntry(7, 0).offset);
    EXPECT_EQ(changedRowsOf(modified).size(), 1);
    EXPECT_TRUE(test::isChanged(target));

    QAction* restore = nullptr;
    for (QAction* action : window->actions()) {
        if (action->text() == QStringLiteral("Res&tore factory program")) {
            restore = action;
        }
    }
    ASSERT_NE(restore, nullptr);
    click(modified, target);
    EXPECT_TRUE(restore->isEnabled());
    click(modified, rowAt(modified, 1, 1)); // unchanged
    EXPECT_FALSE(restore->isEnabled());
    click(factory, rowAt(factory, 1, 0)); // the same slot, in the Factory tree
    EXPECT_FALSE(restore->isEnabled());
    restore->trigger();
    EXPECT_EQ(modifiedEntry(0, 0).offset, factoryEntry(7, 0).offset);
}

// Copy takes the program of either tree; Paste lands only on a program node of the Modified
// tree, and is one undoable change.
TEST_F(SlotEditingTest, CopyAndPasteFromTheKeyboardFollowTheDropRules) {
    const Presets original = window->store().modified();
    ctrl(factory, Qt::Key_V); // nothing copied yet
    EXPECT_EQ(window->store().modified(), original);

    const QString copied = labelOf(rowAt(modified, 0, 9));
    click(modified, rowAt(modified, 0, 9)); // 007:009, from the Modified tree
    ctrl(modified, Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), copied);

    struct Case {
        const char* name;
        QTreeView* tree;
        QModelIndex row;
    };
    const Case refused[] = {
        {"on a bank node", modified, rowAt(modified, 0)},
        {"in the Factory tree", factory, rowAt(factory, 0, 2)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        click(c.tree, c.row);
        ctrl(c.tree, Qt::Key_V);
        EXPECT_EQ(window->store().modified(), original);
        EXPECT_FALSE(window->hasUnsavedChanges());
    }
    // In the find field the keys are the field's own.
    filter->setFocus();
    ctrl(filter, Qt::Key_V);
    EXPECT_EQ(window->store().modified(), original);
    EXPECT_EQ(filter->text(), copied);
    filter->clear();

    click(modified, rowAt(modified, 0, 2));
    ctrl(modified, Qt::Key_V);
    EXPECT_EQ(modifiedEntry(7, 2).offset, factoryEntry(7, 9).offset);
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(window->store().modified(), original);
    ctrl(modified, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_EQ(modifiedEntry(7, 2).offset, factoryEntry(7, 9).offset);
}

TEST(ProgramFindProxy, MatchesNamesInAnyCaseAndSlotsByTheirNumbers) {
    struct Case {
        const char* text;
        const char* label;
        int bank;
        int program;
        bool matches;
    };
    const Case cases[] = {
        {"", "007:000 Grand Piano", 7, 0, true},
        {"piano", "007:000 Grand Piano", 7, 0, true},
        {"  GRAND ", "007:000 Grand Piano", 7, 0, true},
        {"organ", "007:000 Grand Piano", 7, 0, false},
        {"7:0", "007:000 Grand Piano", 7, 0, true},
        {"7:0", "017:030 Strings", 17, 30, false},
        {"007:000", "007:000 Grand Piano", 7, 0, true},
        {"7 : 3", "007:003 Harpsichord", 7, 3, true},
        {"128:", "128:008 Room Kit", 128, 8, true},
        {"128:", "000:008 Celesta", 0, 8, false},
        {"0:8", "128:008 Room Kit", 128, 8, false},
        {"007:00", "007:000 Grand Piano", 7, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.label);
        EXPECT_EQ(ProgramFindProxy::matches(QString::fromLatin1(c.label), c.bank, c.program,
                                            QString::fromLatin1(c.text)),
                  c.matches);
    }
}

TEST_F(SlotEditingTest, TheFindFieldNarrowsBothTreesAndClearingRestoresThem) {
    factory->collapse(rowAt(factory, 1)); // Bank 0, folded by the user
    const QStringList allFactory = programsOf(factory);

    ctrl(window.get(), Qt::Key_F);
    ASSERT_EQ(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, QStringLiteral("piano"));
    for (QTreeView* tree : {factory, modified}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        const QStringList found = programsOf(tree);
        ASSERT_FALSE(found.isEmpty());
        for (const QString& label : found) {
            EXPECT_TRUE(label.contains(QStringLiteral("piano"), Qt::CaseInsensitive))
                << label.toStdString();
        }
        // Only the banks of what was found stand, unfolded.
        for (int i = 0; i < tree->model()->rowCount(); ++i) {
            const QModelIndex bank = rowAt(tree, i);
            EXPECT_GT(tree->model()->rowCount(bank), 0) << labelOf(bank).toStdString();
            EXPECT_TRUE(tree->isExpanded(bank)) << labelOf(bank).toStdString();
        }
    }

    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("128:"));
    EXPECT_EQ(programsOf(factory).size(), 10);
    ASSERT_EQ(factory->model()->rowCount(), 1);
    EXPECT_EQ(rowAt(factory, 0).data(ArrangementModel::numberRole).toInt(), 128);

    // A change while filtered reads the Modified tree anew; the filter still holds.
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("7:3"));
    ASSERT_EQ(programsOf(modified).size(), 1);
    window->reset();
    EXPECT_EQ(programsOf(modified).size(), 1);

    // Escape in the field empties it, and only it: the window stays.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(programsOf(factory), allFactory);
    EXPECT_FALSE(factory->isExpanded(rowAt(factory, 1)));
    EXPECT_TRUE(factory->isExpanded(rowAt(factory, 0)));
    EXPECT_EQ(programsOf(modified).size(), 202);
}

// A find that finds nothing says so beside the last outcome, which stays; a key more or less
// that finds something again takes the words away.
TEST_F(SlotEditingTest, AFindWithNoMatchSaysSo) {
    auto* outcome = window->findChild<QLabel*>(QStringLiteral("findOutcomeLabel"));
    ASSERT_NE(outcome, nullptr);
    window->statusBar()->showMessage(QStringLiteral("2 keyboards found"));
    ctrl(window.get(), Qt::Key_F);
    QTest::keyClicks(filter, QStringLiteral("organx"));
    EXPECT_TRUE(programsOf(factory).isEmpty());
    EXPECT_EQ(outcome->text(), QStringLiteral("No program matches"));
    EXPECT_TRUE(outcome->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("2 keyboards found"));
    QTest::keyClick(filter, Qt::Key_Backspace);
    EXPECT_FALSE(programsOf(factory).isEmpty());
    EXPECT_EQ(outcome->text(), QString());
    QTest::keyClicks(filter, QStringLiteral("999:"));
    EXPECT_EQ(outcome->text(), QStringLiteral("No program matches"));
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(outcome->text(), QString());
}

} // namespace
} // namespace tesseler
