// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramDragController.h"
#include "TreeLabels.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::labelsOf;
using test::WindowFixture;

bool anyItemHighlighted(const QTreeWidget* tree) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bank = tree->topLevelItem(i);
        if (bank->data(0, Qt::BackgroundRole).isValid()) {
            return true;
        }
        for (int j = 0; j < bank->childCount(); ++j) {
            if (bank->child(j)->data(0, Qt::BackgroundRole).isValid()) {
                return true;
            }
        }
    }
    return false;
}

// Real mouse events through the window system, on a shown window.
class DragDropTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    QTreeWidget* factory = window->factoryTree();
    QTreeWidget* modified = window->modifiedTree();

    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static QTreeWidgetItem* program(QTreeWidget* tree, int bankRow, int programRow) {
        return tree->topLevelItem(bankRow)->child(programRow);
    }
    static QPoint centre(QTreeWidget* tree, QTreeWidgetItem* item) {
        return tree->visualItemRect(item).center();
    }

    // Presses on the node and moves far enough to start a drag.
    void startDrag(QTreeWidget* tree, QTreeWidgetItem* item) {
        const QPoint at = centre(tree, item);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(tree->viewport(), at + QPoint(QApplication::startDragDistance() + 4, 0));
    }
    void moveTo(QWidget* widget, QPoint at) { QTest::mouseMove(widget, at); }
    void releaseAt(QWidget* widget, QPoint at) {
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
    void drag(QTreeWidget* from, QTreeWidgetItem* item, QWidget* to, QPoint at) {
        startDrag(from, item);
        moveTo(to, at);
        releaseAt(to, at);
    }

    void expectIdle() {
        EXPECT_EQ(window->dragSource(), 0);
        EXPECT_EQ(window->dropHighlightItem(), nullptr);
        EXPECT_FALSE(anyItemHighlighted(modified));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
};

TEST_F(DragDropTest, FactoryToModifiedRelabelsOnlyTheTarget) {
    QTreeWidgetItem* source = program(factory, 0, 1);  // 007:001
    QTreeWidgetItem* target = program(modified, 0, 3); // 007:003
    const QString sourceName = source->text(0).mid(8);
    QStringList expected = labelsOf(modified);
    expected[expected.indexOf(target->text(0))] = QStringLiteral("007:003 ") + sourceName;
    const QStringList factoryBefore = labelsOf(factory);

    drag(factory, source, modified->viewport(), centre(modified, target));

    EXPECT_EQ(labelsOf(modified), expected);
    EXPECT_EQ(labelsOf(factory), factoryBefore);
    const auto& store = window->store();
    const PresetEntry assigned = PresetStore::findBySlot(store.modified(), 7, 3);
    const PresetEntry dragged = PresetStore::findBySlot(store.factory(), 7, 1);
    EXPECT_EQ(assigned.offset, dragged.offset);
    EXPECT_EQ(assigned.size, dragged.size);
    EXPECT_EQ(target->data(0, Qt::UserRole).toInt(), 3);
    expectIdle();
}

TEST_F(DragDropTest, ModifiedToModifiedCopiesAndKeepsTheSource) {
    QTreeWidgetItem* source = program(modified, 0, 2);
    QTreeWidgetItem* target = program(modified, 0, 9);
    const QString sourceLabel = source->text(0);

    drag(modified, source, modified->viewport(), centre(modified, target));

    EXPECT_EQ(source->text(0), sourceLabel);
    EXPECT_EQ(target->text(0), QStringLiteral("007:009 ") + sourceLabel.mid(8));
    EXPECT_EQ(PresetStore::findBySlot(window->store().modified(), 7, 9).offset,
              PresetStore::findBySlot(window->store().modified(), 7, 2).offset);
    expectIdle();
}

TEST_F(DragDropTest, DropsOutsideProgramNodesOfTheModifiedTreeChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QTreeWidget* from;
        std::function<QTreeWidgetItem*()> dragged;
        QWidget* to;
        std::function<QPoint()> at;
    };
    const Case cases[] = {
        {"onto itself", [] {}, modified, [&] { return program(modified, 0, 2); },
         modified->viewport(), [&] { return centre(modified, program(modified, 0, 2)); }},
        {"onto a bank node", [] {}, factory, [&] { return program(factory, 0, 4); },
         modified->viewport(), [&] { return centre(modified, modified->topLevelItem(0)); }},
        {"onto empty space", [&] { modified->collapseAll(); }, factory,
         [&] { return program(factory, 0, 4); }, modified->viewport(),
         [&] { return QPoint(20, modified->viewport()->height() - 5); }},
        {"back onto the Factory tree", [] {}, factory, [&] { return program(factory, 0, 4); },
         factory->viewport(), [&] { return centre(factory, program(factory, 0, 6)); }},
        {"onto a button", [] {}, modified, [&] { return program(modified, 0, 4); },
         window->findChild<QWidget*>(QStringLiteral("resetButton")), [] { return QPoint(5, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const QStringList before = labelsOf(modified);
        const Presets arrangement = window->store().modified();
        drag(c.from, c.dragged(), c.to, c.at());
        EXPECT_EQ(labelsOf(modified), before);
        EXPECT_EQ(window->store().modified(), arrangement);
        expectIdle();
        modified->expandAll();
    }
}

TEST_F(DragDropTest, CursorAndHighlightFollowThePointer) {
    startDrag(factory, program(factory, 0, 1));
    ASSERT_EQ(window->dragSource(), 1);
    EXPECT_EQ(QWidget::mouseGrabber(), window.get());

    QTreeWidgetItem* node = program(modified, 0, 7);
    moveTo(modified->viewport(), centre(modified, node));
    EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(window->dropHighlightItem(), node);
    EXPECT_TRUE(node->data(0, Qt::BackgroundRole).isValid());

    QTreeWidgetItem* bank = modified->topLevelItem(0);
    moveTo(modified->viewport(), centre(modified, bank));
    EXPECT_EQ(window->cursor().shape(), Qt::ForbiddenCursor); // a bank takes no drop
    EXPECT_EQ(window->dropHighlightItem(), nullptr);
    EXPECT_FALSE(node->data(0, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(bank->data(0, Qt::BackgroundRole).isValid());

    moveTo(factory->viewport(), centre(factory, program(factory, 0, 3)));
    EXPECT_EQ(window->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(window->dropHighlightItem(), nullptr);

    releaseAt(factory->viewport(), centre(factory, program(factory, 0, 3)));
    expectIdle();
    EXPECT_NE(window->cursor().shape(), Qt::CrossCursor);
}

// While the mouse is held, a key can still press Reset, which rebuilds the Modified tree: a drag
// from that tree has lost its node and drops nothing; a drag from the Factory tree still drops.
TEST_F(DragDropTest, ResetDuringADragKeepsOnlyDragsWhoseNodeSurvived) {
    struct Case {
        const char* name;
        QTreeWidget* from;
        bool drops;
    };
    for (const Case& c :
         {Case{"from Factory", factory, true}, Case{"from Modified", modified, false}}) {
        SCOPED_TRACE(c.name);
        startDrag(c.from, program(c.from, 0, 1)); // 007:001
        ASSERT_NE(window->dragSource(), 0);
        QTest::keyClick(window->findChild<QWidget*>(QStringLiteral("resetButton")), Qt::Key_Space);
        QTreeWidgetItem* target = program(modified, 0, 6); // 007:006, a node of the new tree
        moveTo(modified->viewport(), centre(modified, target));
        EXPECT_EQ(window->dropHighlightItem(), target);
        releaseAt(modified->viewport(), centre(modified, target));

        const PresetEntry dragged = PresetStore::findBySlot(window->store().factory(), 7, 1);
        const PresetEntry factorySlot = PresetStore::findBySlot(window->store().factory(), 7, 6);
        const PresetEntry assigned = PresetStore::findBySlot(window->store().modified(), 7, 6);
        EXPECT_EQ(assigned.offset, c.drops ? dragged.offset : factorySlot.offset);
        EXPECT_EQ(target->text(0), window->programLabel(assigned));
        expectIdle();
        window->reset();
    }
}

TEST_F(DragDropTest, ADragBegunOnABankNodeCapturesNothing) {
    for (QTreeWidget* tree : {factory, modified}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        const QStringList before = labelsOf(modified);
        startDrag(tree, tree->topLevelItem(0));
        EXPECT_EQ(window->dragSource(), 0);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        moveTo(modified->viewport(), centre(modified, program(modified, 0, 5)));
        EXPECT_EQ(window->dropHighlightItem(), nullptr);
        EXPECT_NE(window->cursor().shape(), Qt::CrossCursor);
        releaseAt(modified->viewport(), centre(modified, program(modified, 0, 5)));
        EXPECT_EQ(labelsOf(modified), before);
        expectIdle();
    }
}

// A drag held near the bottom edge scrolls the Modified tree to slots far below, and the node
// highlighted is the one the release drops on; the label beside the pointer names the program.
TEST_F(DragDropTest, ADragNearTheEdgeScrollsAndDropsWhereTheHighlightIs) {
    QScrollBar* bar = modified->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    QTreeWidgetItem* source = program(factory, 0, 1);
    const QString sourceLabel = source->text(0);
    startDrag(factory, source);
    const QLabel& label = *window->findChild<QLabel*>(QStringLiteral("dragLabel"));
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.text(), sourceLabel);

    QWidget* viewport = modified->viewport();
    const QPoint nearBottom(viewport->width() / 2, viewport->height() - 6);
    moveTo(viewport, nearBottom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 20; }, 30'000));
    QTreeWidgetItem* under = modified->itemAt(nearBottom);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(under->parent(), nullptr);
    EXPECT_EQ(window->dropHighlightItem(), under);
    const std::int32_t bank = under->parent()->data(0, Qt::UserRole).toInt();
    const std::int32_t slot = under->data(0, Qt::UserRole).toInt();
    releaseAt(viewport, nearBottom);

    const PresetEntry dragged = PresetStore::findBySlot(window->store().factory(), 7, 1);
    EXPECT_EQ(PresetStore::findBySlot(window->store().modified(), bank, slot).offset,
              dragged.offset);
    EXPECT_EQ(under->text(0), QString::asprintf("%03d:%03d ", bank, slot) + sourceLabel.mid(8));
    EXPECT_FALSE(label.isVisible());
    const int stopped = bar->value();
    QTest::qWait(4 * ProgramDragController::scrollIntervalMs);
    EXPECT_EQ(bar->value(), stopped); // the scrolling ended with the drag
    expectIdle();
}

// The wheel scrolls the tree under a held drag; the highlight moves with the content, so it
// stays on the node a release at the same place drops on.
TEST_F(DragDropTest, AfterAWheelTurnTheHighlightIsTheNodeThatTakesTheDrop) {
    startDrag(factory, program(factory, 0, 1));
    QWidget* viewport = modified->viewport();
    const QPoint at = centre(modified, program(modified, 0, 5));
    moveTo(viewport, at);
    ASSERT_EQ(window->dropHighlightItem(), program(modified, 0, 5));

    // Where the window system delivers a wheel: to the widget under the pointer.
    QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                      Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    ASSERT_GT(modified->verticalScrollBar()->value(), 0);
    QTreeWidgetItem* under = modified->itemAt(at);
    ASSERT_NE(under, program(modified, 0, 5));
    EXPECT_EQ(window->dropHighlightItem(), under);
    const int slot = under->data(0, Qt::UserRole).toInt();
    releaseAt(viewport, at);

    EXPECT_EQ(PresetStore::findBySlot(window->store().modified(), 7, slot).offset,
              PresetStore::findBySlot(window->store().factory(), 7, 1).offset);
    EXPECT_EQ(PresetStore::findBySlot(window->store().modified(), 7, 5).offset,
              PresetStore::findBySlot(window->store().factory(), 7, 5).offset);
    expectIdle();
}

} // namespace
} // namespace tesseler
