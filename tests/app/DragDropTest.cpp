// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Drag and drop between the trees with real mouse events on a shown window: what a drop changes,
// where it is refused, the cursor and the highlight, and the scrolling under a drag.
#include "ProgramDragController.h"
#include "TreeRows.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::centreOf;
using test::dragTo;
using test::labelOf;
using test::labelsOf;
using test::rowAt;
using test::WindowFixture;

class DragDropTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    QTreeView* factory = window->factoryTree();
    QTreeView* modified = window->modifiedTree();

    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Nothing of a drag is left: no source, no highlight, no grab, no cursor of its own.
    void expectIdle() const {
        EXPECT_EQ(window->dragSource(), 0);
        EXPECT_FALSE(window->dropHighlight().isValid());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_NE(window->cursor().shape(), Qt::CrossCursor);
    }
    PresetEntry factoryEntry(int bank, int program) const {
        return PresetStore::findBySlot(window->store().factory(), bank, program);
    }
    PresetEntry modifiedEntry(int bank, int program) const {
        return PresetStore::findBySlot(window->store().modified(), bank, program);
    }
};

TEST_F(DragDropTest, FactoryToModifiedRelabelsOnlyTheTarget) {
    const QModelIndex source = rowAt(factory, 0, 1);  // 007:001
    const QModelIndex target = rowAt(modified, 0, 3); // 007:003
    QStringList expected = labelsOf(modified);
    expected[expected.indexOf(labelOf(target))] =
        QStringLiteral("007:003 ") + labelOf(source).mid(8);
    const QStringList factoryBefore = labelsOf(factory);

    dragTo(factory, source, modified->viewport(), centreOf(modified, target));

    EXPECT_EQ(labelsOf(modified), expected);
    EXPECT_EQ(labelsOf(factory), factoryBefore);
    EXPECT_EQ(modifiedEntry(7, 3).offset, factoryEntry(7, 1).offset);
    EXPECT_EQ(modifiedEntry(7, 3).size, factoryEntry(7, 1).size);
    EXPECT_EQ(rowAt(modified, 0, 3).data(ArrangementModel::numberRole).toInt(), 3);
    expectIdle();
}

TEST_F(DragDropTest, ModifiedToModifiedCopiesAndKeepsTheSource) {
    const QString sourceLabel = labelOf(rowAt(modified, 0, 2));

    dragTo(modified, rowAt(modified, 0, 2), modified->viewport(),
           centreOf(modified, rowAt(modified, 0, 9)));

    EXPECT_EQ(labelOf(rowAt(modified, 0, 2)), sourceLabel);
    EXPECT_EQ(labelOf(rowAt(modified, 0, 9)), QStringLiteral("007:009 ") + sourceLabel.mid(8));
    EXPECT_EQ(modifiedEntry(7, 9).offset, modifiedEntry(7, 2).offset);
    expectIdle();
}

TEST_F(DragDropTest, DropsOutsideProgramNodesOfTheModifiedTreeChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QTreeView* from;
        QModelIndex dragged;
        QWidget* to;
        std::function<QPoint()> at;
    };
    const Case cases[] = {
        {"onto itself", [] {}, modified, rowAt(modified, 0, 2), modified->viewport(),
         [&] { return centreOf(modified, rowAt(modified, 0, 2)); }},
        {"onto a bank node", [] {}, factory, rowAt(factory, 0, 4), modified->viewport(),
         [&] { return centreOf(modified, rowAt(modified, 0)); }},
        {"onto empty space", [&] { modified->collapseAll(); }, factory, rowAt(factory, 0, 4),
         modified->viewport(), [&] { return QPoint(20, modified->viewport()->height() - 5); }},
        {"back onto the Factory tree", [] {}, factory, rowAt(factory, 0, 4), factory->viewport(),
         [&] { return centreOf(factory, rowAt(factory, 0, 6)); }},
        {"onto a button", [] {}, modified, rowAt(modified, 0, 4),
         window->findChild<QWidget*>(QStringLiteral("resetButton")), [] { return QPoint(5, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const QStringList before = labelsOf(modified);
        const Presets arrangement = window->store().modified();
        dragTo(c.from, c.dragged, c.to, c.at());
        EXPECT_EQ(labelsOf(modified), before);
        EXPECT_EQ(window->store().modified(), arrangement);
        EXPECT_FALSE(window->hasUnsavedChanges());
        expectIdle();
        modified->expandAll();
    }
}

// The cursor and the highlight say where a release would drop: a program row of the Modified
// tree takes it, its bank row does not, and elsewhere the program is on its way. The label beside
// the pointer names it.
TEST_F(DragDropTest, CursorAndHighlightFollowThePointer) {
    const QModelIndex source = rowAt(factory, 0, 1);
    const QString sourceLabel = labelOf(source);
    const QModelIndex program = rowAt(modified, 0, 7);
    const QModelIndex bank = rowAt(modified, 0);
    const QPoint onFactory = centreOf(factory, rowAt(factory, 0, 3));
    // Released over the Factory tree, where nothing lands.
    dragTo(factory, source, factory->viewport(), onFactory, [&] {
        ASSERT_EQ(window->dragSource(), 1);
        QTest::mouseMove(modified->viewport(), centreOf(modified, program));
        EXPECT_EQ(QWidget::mouseGrabber(), window.get());
        const auto* label = window->findChild<QLabel*>(QStringLiteral("dragLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), sourceLabel);
        EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(window->dropHighlight(), program);
        EXPECT_TRUE(modified->selectionModel()->isSelected(program)); // drawn as chosen

        QTest::mouseMove(modified->viewport(), centreOf(modified, bank));
        EXPECT_EQ(window->cursor().shape(), Qt::ForbiddenCursor); // a bank takes no drop
        EXPECT_FALSE(window->dropHighlight().isValid());
        EXPECT_FALSE(modified->selectionModel()->isSelected(program));

        QTest::mouseMove(factory->viewport(), onFactory);
        EXPECT_EQ(window->cursor().shape(), Qt::SizeAllCursor);
        EXPECT_FALSE(window->dropHighlight().isValid());
    });
    EXPECT_FALSE(window->hasUnsavedChanges());
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("dragLabel"))->isVisible());
    expectIdle();
}

// The arrangement read anew while a drag is held (Reset, or the file taken from disk) leaves the
// drag what it carries: the program lands on the slot under the pointer.
TEST_F(DragDropTest, TheArrangementReadAnewDuringADragStillTakesTheDrop) {
    for (QTreeView* from : {factory, modified}) {
        SCOPED_TRACE(from->objectName().toStdString());
        const QModelIndex target = rowAt(modified, 0, 6); // 007:006
        dragTo(from, rowAt(from, 0, 1), modified->viewport(), centreOf(modified, target),
               [&] { window->reset(); });
        EXPECT_EQ(modifiedEntry(7, 6).offset, factoryEntry(7, 1).offset);
        EXPECT_EQ(labelOf(rowAt(modified, 0, 6)), window->programLabel(modifiedEntry(7, 6)));
        expectIdle();
        window->reset();
    }
}

TEST_F(DragDropTest, ADragBegunOnABankNodeCarriesNothing) {
    for (QTreeView* tree : {factory, modified}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        const QStringList before = labelsOf(modified);
        int source = -1;
        dragTo(tree, rowAt(tree, 0), modified->viewport(),
               centreOf(modified, rowAt(modified, 0, 5)), [&] {
                   source = window->dragSource();
                   EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
                   EXPECT_FALSE(window->dropHighlight().isValid());
               });
        EXPECT_EQ(source, 0);
        EXPECT_EQ(labelsOf(modified), before);
        expectIdle();
    }
}

// A drag held near the bottom edge scrolls the Modified tree to slots far below; the release
// drops on the row under the pointer, and the scrolling ends with the drag.
TEST_F(DragDropTest, ADragNearTheEdgeScrollsAndDropsUnderThePointer) {
    QScrollBar* bar = modified->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const QString sourceLabel = labelOf(rowAt(factory, 0, 1));
    QWidget* viewport = modified->viewport();
    const QPoint nearBottom(viewport->width() / 2, viewport->height() - 6);
    QModelIndex under;
    dragTo(factory, rowAt(factory, 0, 1), viewport, nearBottom, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 20; }, 30'000));
        under = modified->indexAt(nearBottom);
        EXPECT_EQ(window->dropHighlight(), under); // the row a release drops on
    });
    ASSERT_TRUE(under.isValid());
    ASSERT_TRUE(under.parent().isValid());
    const int bank = under.parent().data(ArrangementModel::numberRole).toInt();
    const int slot = under.data(ArrangementModel::numberRole).toInt();
    EXPECT_EQ(modifiedEntry(bank, slot).offset, factoryEntry(7, 1).offset);
    EXPECT_EQ(labelOf(under), QString::asprintf("%03d:%03d ", bank, slot) + sourceLabel.mid(8));
    const int stopped = bar->value();
    QTest::qWait(4 * ProgramDragController::scrollIntervalMs);
    EXPECT_EQ(bar->value(), stopped);
    expectIdle();
}

// The wheel scrolls the tree under a held drag; the highlight moves with the content, so it
// stays on the row a release at the same place drops on.
TEST_F(DragDropTest, AfterAWheelTurnTheHighlightIsTheRowThatTakesTheDrop) {
    QWidget* viewport = modified->viewport();
    const QPoint at = centreOf(modified, rowAt(modified, 0, 5));
    int slot = -1;
    dragTo(factory, rowAt(factory, 0, 1), viewport, at, [&] {
        ASSERT_EQ(window->dropHighlight(), rowAt(modified, 0, 5));
        // Where the window system delivers a wheel: to the widget under the pointer.
        QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(),
                          QPoint(0, -120), Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(viewport, &wheel);
        ASSERT_GT(modified->verticalScrollBar()->value(), 0);
        const QModelIndex under = modified->indexAt(at);
        ASSERT_NE(under, rowAt(modified, 0, 5));
        EXPECT_EQ(window->dropHighlight(), under);
        slot = under.data(ArrangementModel::numberRole).toInt();
    });
    EXPECT_EQ(modifiedEntry(7, slot).offset, factoryEntry(7, 1).offset);
    EXPECT_EQ(modifiedEntry(7, 5).offset, factoryEntry(7, 5).offset);
    expectIdle();
}

} // namespace
} // namespace tesseler
