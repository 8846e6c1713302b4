// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Changed slots marked against the factory, Restore, copy and paste from the keyboard, and the
// find field: on a shown window, with real key and mouse events.
#include "ChangedSlotMarks.h"
#include "ProgramFilter.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::WindowFixture;

// The labels of the program nodes a filter leaves visible.
QStringList visiblePrograms(const QTreeWidget* tree) {
    QStringList labels;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bank = tree->topLevelItem(i);
        for (int j = 0; j < bank->childCount(); ++j) {
            if (!bank->isHidden() && !bank->child(j)->isHidden()) {
                labels << bank->child(j)->text(0);
            }
        }
    }
    return labels;
}

QStringList changedNodes(const QTreeWidget* tree) {
    QStringList labels;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bank = tree->topLevelItem(i);
        for (int j = 0; j < bank->childCount(); ++j) {
            if (ChangedSlotMarks::isChanged(bank->child(j))) {
                labels << bank->child(j)->text(0);
            }
        }
    }
    return labels;
}

class SlotEditingTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    QTreeWidget* factory = window->factoryTree();
    QTreeWidget* modified = window->modifiedTree();
    QLineEdit* filter = window->findChild<QLineEdit*>(QStringLiteral("filterEdit"));

    void SetUp() override {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static QTreeWidgetItem* program(QTreeWidget* tree, int bankRow, int programRow) {
        return tree->topLevelItem(bankRow)->child(programRow);
    }
    // Clicks the node, which makes it the tree's current node and gives the tree the focus.
    static void click(QTreeWidget* tree, QTreeWidgetItem* node) {
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(node).center());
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
    void chooseFromContextMenu(QTreeWidget* tree, QTreeWidgetItem* node, const QString& entry) {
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
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                          tree->visualItemRect(node).center());
        EXPECT_TRUE(chosen) << entry.toStdString();
        // The offscreen platform gives the activation back to no one when the menu closes.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(SlotEditingTest, APasteMarksTheSlotRestoreAndUndoTakeTheMarkAway) {
    EXPECT_EQ(changedNodes(modified), QStringList());
    EXPECT_EQ(countText(), QString());

    click(factory, program(factory, 0, 1)); // 007:001
    ctrl(factory, Qt::Key_C);
    QTreeWidgetItem* target = program(modified, 0, 3); // 007:003
    const QString factoryLabel = target->text(0);
    click(modified, target);
    ctrl(modified, Qt::Key_V);

    const QString pasted = QStringLiteral("007:003 ") + program(factory, 0, 1)->text(0).mid(8);
    EXPECT_EQ(target->text(0), pasted);
    EXPECT_EQ(modifiedEntry(7, 3).offset, factoryEntry(7, 1).offset);
    EXPECT_EQ(changedNodes(modified), QStringList{pasted});
    EXPECT_TRUE(target->font(0).bold());
    EXPECT_FALSE(target->icon(0).isNull());
    EXPECT_TRUE(target->toolTip(0).contains(factoryLabel)) << target->toolTip(0).toStdString();
    EXPECT_EQ(countText(), QStringLiteral("1 slot changed"));
    EXPECT_EQ(changedNodes(factory), QStringList()); // the Factory tree is never marked

    chooseFromContextMenu(modified, target, QStringLiteral("Res&tore factory program"));
    EXPECT_EQ(target->text(0), factoryLabel);
    EXPECT_EQ(modifiedEntry(7, 3), factoryEntry(7, 3));
    EXPECT_EQ(changedNodes(modified), QStringList());
    EXPECT_FALSE(target->font(0).bold());
    EXPECT_EQ(countText(), QString());

    // Each was one step: the first undo brings the paste back, the second the factory program.
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(program(modified, 0, 3)->text(0), pasted);
    EXPECT_EQ(modified->currentItem(), program(modified, 0, 3)); // the slot stays chosen
    EXPECT_TRUE(modified->currentItem()->isSelected());
    EXPECT_EQ(changedNodes(modified), QStringList{pasted});
    EXPECT_EQ(countText(), QStringLiteral("1 slot changed"));
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(program(modified, 0, 3)->text(0), factoryLabel);
    EXPECT_EQ(changedNodes(modified), QStringList());
    EXPECT_FALSE(window->hasUnsavedChanges());
}

// A drop marks like a paste; Restore is offered only on a changed slot of the Modified tree.
TEST_F(SlotEditingTest, MarksFollowDropsAndRestoreIsOfferedOnlyWhereItChangesSomething) {
    QTreeWidgetItem* target = program(modified, 1, 0); // 000:000
    const QPoint from = factory->visualItemRect(program(factory, 0, 0)).center();
    QTest::mousePress(factory->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(factory->viewport(), from + QPoint(QApplication::startDragDistance() + 4, 0));
    modified->scrollToItem(target);
    const QPoint to = modified->visualItemRect(target).center();
    QTest::mouseMove(modified->viewport(), to);
    QTest::mouseRelease(modified->viewport(), Qt::LeftButton, {}, to);
    ASSERT_EQ(modifiedEntry(0, 0).offset, factoryEntry(7, 0).offset);
    EXPECT_EQ(changedNodes(modified).size(), 1);
    EXPECT_TRUE(ChangedSlotMarks::isChanged(target));

    QAction* restore = nullptr;
    for (QAction* action : window->actions()) {
        if (action->text() == QStringLiteral("Res&tore factory program")) {
            restore = action;
        }
    }
    ASSERT_NE(restore, nullptr);
    click(modified, target);
    EXPECT_TRUE(restore->isEnabled());
    click(modified, program(modified, 1, 1)); // unchanged
    EXPECT_FALSE(restore->isEnabled());
    click(factory, program(factory, 1, 0)); // the same slot, in the Factory tree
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

    click(modified, program(modified, 0, 9)); // 007:009, from the Modified tree
    ctrl(modified, Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), program(modified, 0, 9)->text(0));

    struct Case {
        const char* name;
        QTreeWidget* tree;
        std::function<QTreeWidgetItem*()> node;
    };
    const Case refused[] = {
        {"on a bank node", modified, [&] { return modified->topLevelItem(0); }},
        {"in the Factory tree", factory, [&] { return program(factory, 0, 2); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        click(c.tree, c.node());
        ctrl(c.tree, Qt::Key_V);
        EXPECT_EQ(window->store().modified(), original);
        EXPECT_FALSE(window->hasUnsavedChanges());
    }
    // In the find field the keys are the field's own.
    filter->setFocus();
    ctrl(filter, Qt::Key_V);
    EXPECT_EQ(window->store().modified(), original);
    EXPECT_EQ(filter->text(), program(modified, 0, 9)->text(0));
    filter->clear();

    click(modified, program(modified, 0, 2));
    ctrl(modified, Qt::Key_V);
    EXPECT_EQ(modifiedEntry(7, 2).offset, factoryEntry(7, 9).offset);
    ctrl(modified, Qt::Key_Z);
    EXPECT_EQ(window->store().modified(), original);
    ctrl(modified, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_EQ(modifiedEntry(7, 2).offset, factoryEntry(7, 9).offset);
}

TEST(ProgramFilter, MatchesNamesInAnyCaseAndSlotsByTheirNumbers) {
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
        EXPECT_EQ(ProgramFilter::matches(QString::fromLatin1(c.label), c.bank, c.program,
                                         QString::fromLatin1(c.text)),
                  c.matches);
    }
}

TEST_F(SlotEditingTest, TheFindFieldNarrowsBothTreesAndClearingRestoresThem) {
    factory->topLevelItem(1)->setExpanded(false); // Bank 0, collapsed by the user
    const QStringList allFactory = visiblePrograms(factory);

    ctrl(window.get(), Qt::Key_F);
    ASSERT_EQ(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, QStringLiteral("piano"));
    for (QTreeWidget* tree : {factory, modified}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        const QStringList found = visiblePrograms(tree);
        ASSERT_FALSE(found.isEmpty());
        for (const QString& label : found) {
            EXPECT_TRUE(label.contains(QStringLiteral("piano"), Qt::CaseInsensitive))
                << label.toStdString();
        }
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* bank = tree->topLevelItem(i);
            bool any = false;
            for (int j = 0; j < bank->childCount(); ++j) {
                any = any || !bank->child(j)->isHidden();
            }
            EXPECT_EQ(bank->isHidden(), !any) << bank->text(0).toStdString();
            EXPECT_TRUE(bank->isHidden() || bank->isExpanded()) << bank->text(0).toStdString();
        }
    }

    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("128:"));
    EXPECT_EQ(visiblePrograms(factory).size(), 10);
    EXPECT_TRUE(factory->topLevelItem(0)->isHidden());
    EXPECT_FALSE(factory->topLevelItem(2)->isHidden());

    // A change while filtered rebuilds the Modified tree; the filter still holds.
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("7:3"));
    ASSERT_EQ(visiblePrograms(modified).size(), 1);
    window->reset();
    EXPECT_EQ(visiblePrograms(modified).size(), 1);

    // Escape in the field empties it, and only it: the window stays.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(visiblePrograms(factory), allFactory);
    EXPECT_FALSE(factory->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(factory->topLevelItem(0)->isExpanded());
    EXPECT_EQ(visiblePrograms(modified).size(), 202);
}

// A find that finds nothing says so beside the last outcome, which stays; a key more or less
// that finds something again takes the words away.
TEST_F(SlotEditingTest, AFindWithNoMatchSaysSo) {
    auto* outcome = window->findChild<QLabel*>(QStringLiteral("findOutcomeLabel"));
    ASSERT_NE(outcome, nullptr);
    window->statusBar()->showMessage(QStringLiteral("2 keyboards found"));
    ctrl(window.get(), Qt::Key_F);
    QTest::keyClicks(filter, QStringLiteral("organx"));
    EXPECT_TRUE(visiblePrograms(factory).isEmpty());
    EXPECT_EQ(outcome->text(), QStringLiteral("No program matches"));
    EXPECT_TRUE(outcome->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("2 keyboards found"));
    QTest::keyClick(filter, Qt::Key_Backspace);
    EXPECT_FALSE(visiblePrograms(factory).isEmpty());
    EXPECT_EQ(outcome->text(), QString());
    QTest::keyClicks(filter, QStringLiteral("999:"));
    EXPECT_EQ(outcome->text(), QStringLiteral("No program matches"));
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(outcome->text(), QString());
}

} // namespace
} // namespace tesseler
