// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AboutDialog.h"
#include "FileContents.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::WindowFixture;
using test::writeBytes;

struct BankShape {
    QString text;
    int bank;
    int programs;
};

std::vector<BankShape> shapeOf(const QTreeWidget* tree) {
    std::vector<BankShape> shape;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        shape.push_back({node->text(0), node->data(0, Qt::UserRole).toInt(), node->childCount()});
    }
    return shape;
}

void expectShape(const QTreeWidget* tree, const std::vector<BankShape>& expected) {
    const auto shape = shapeOf(tree);
    ASSERT_EQ(shape.size(), expected.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(shape[i].text, expected[i].text);
        EXPECT_EQ(shape[i].bank, expected[i].bank);
        EXPECT_EQ(shape[i].programs, expected[i].programs);
    }
}

// Every node must carry its slot, and every label must be the store's name for that slot.
void expectLabelsMatchStore(const MainWindow& window, const QTreeWidget* tree,
                            const Presets& presets) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* bankNode = tree->topLevelItem(i);
        EXPECT_TRUE(bankNode->isExpanded());
        const int bank = bankNode->data(0, Qt::UserRole).toInt();
        int previousProgram = -1;
        for (int j = 0; j < bankNode->childCount(); ++j) {
            const QTreeWidgetItem* node = bankNode->child(j);
            const int program = node->data(0, Qt::UserRole).toInt();
            EXPECT_GT(program, previousProgram);
            previousProgram = program;
            const PresetEntry entry = PresetStore::findBySlot(presets, bank, program);
            ASSERT_FALSE(entry.isNotFound()) << bank << ":" << program;
            const std::string name = window.store().nameOf(entry.offset);
            EXPECT_EQ(node->text(0),
                      QString::asprintf("%03d:%03d %s", bank, program, name.c_str()));
        }
    }
}

const std::vector<BankShape> embeddedShape{{QStringLiteral("Bank 7 / Keys Bank"), 7, 64},
                                           {QStringLiteral("Bank 0 / GM Bank"), 0, 128},
                                           {QStringLiteral("Bank 128 / GM Drums"), 128, 10}};

TEST(MainWindow, EmbeddedDataFillsBothTreesInDisplayOrder) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    for (QTreeWidget* tree : {window->factoryTree(), window->modifiedTree()}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        expectShape(tree, embeddedShape);
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("007:000 Grand Piano"));
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("000:000 Piano 1"));
        EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), QStringLiteral("128:000 Standard Kit"));
        // The nameless drum program has no node; its neighbours do.
        const QTreeWidgetItem* drums = tree->topLevelItem(2);
        EXPECT_EQ(drums->child(8)->data(0, Qt::UserRole).toInt(), 56);
        EXPECT_EQ(drums->child(9)->data(0, Qt::UserRole).toInt(), 127);
        EXPECT_TRUE(tree->selectedItems().isEmpty());
    }
    expectLabelsMatchStore(*window, window->factoryTree(), window->store().factory());
    expectLabelsMatchStore(*window, window->modifiedTree(), window->store().modified());
}

TEST(MainWindow, OtherBanksFollowSevenAndZeroInAscendingOrderWithPlainNames) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    // A user package file keeps the factory's slots, so the arrangement with other banks is
    // handed to the tree directly: programs 0..2 of bank 0 in bank 10 and 3..4 in bank 2.
    Presets presets = window->store().modified();
    for (PresetEntry& entry : presets.entries) {
        if (entry.bank == 0 && entry.program <= 4) {
            entry.bank = entry.program <= 2 ? 10 : 2;
        }
    }
    window->fillTree(window->modifiedTree(), presets);
    expectShape(window->modifiedTree(), {{QStringLiteral("Bank 7 / Keys Bank"), 7, 64},
                                         {QStringLiteral("Bank 0 / GM Bank"), 0, 123},
                                         {QStringLiteral("Bank 2"), 2, 2},
                                         {QStringLiteral("Bank 10"), 10, 3},
                                         {QStringLiteral("Bank 128 / GM Drums"), 128, 10}});
    EXPECT_EQ(window->modifiedTree()->topLevelItem(3)->child(0)->text(0).left(8),
              QStringLiteral("010:000 "));
    expectLabelsMatchStore(*window, window->modifiedTree(), presets);
    expectShape(window->factoryTree(), embeddedShape);
    EXPECT_TRUE(window->store().replacedUserPackage() == std::nullopt);
}

TEST(MainWindow, EmptyArrangementGivesEmptyTree) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->fillTree(window->modifiedTree(), Presets{});
    EXPECT_EQ(window->modifiedTree()->topLevelItemCount(), 0);
}

TEST(MainWindow, WithoutKeyboardsTheDeviceListHoldsOnlyNoneSelected) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<None>"));
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST(MainWindow, CaptionCarriesTheBuildVersionAndFirmwareLabelIsFixed) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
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
    window->findChild<QWidget*>(readingOrder.front())->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    for (int i = 0; i < readingOrder.size(); ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, readingOrder);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), readingOrder.front()); // round again
    // The trees show which of them has the focus.
    for (QTreeWidget* tree : {window->factoryTree(), window->modifiedTree()}) {
        EXPECT_EQ(tree->focusPolicy(), Qt::StrongFocus);
        EXPECT_NE(tree->currentItem(), nullptr) << tree->objectName().toStdString();
    }

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize before = window->modifiedTree()->size();
    window->resize(window->size() + QSize(200, 150));
    QTest::qWait(20);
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
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(smallest.width(), screen.width());
    EXPECT_LE(smallest.height(), screen.height());
    window->resize(smallest);
    QTest::qWait(20);
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (const QWidget* control : controls) {
        if (!control->isVisibleTo(window.get()) || control->focusPolicy() == Qt::NoFocus ||
            control->window() != window.get()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect place(control->mapTo(window.get(), QPoint()), control->size());
        EXPECT_TRUE(window->rect().contains(place));
        EXPECT_GT(control->height(), 0);
    }
}

TEST(MainWindow, ReplacedUserPackageIsReportedOnceTheWindowShows) {
    WindowFixture fixture;
    std::filesystem::create_directories(fixture.userFolder());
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
        for (const QAction* action : menu->menu()->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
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
    for (QTreeWidget* tree : {window->factoryTree(), window->modifiedTree()}) {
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
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->menu()->isVisible(); }, 2000));
    closeAboutSoon();
    QMenu* menu = help->menu();
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().front()).center());
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(caption, QStringLiteral("About Norvale Program Tesseler"));
    EXPECT_TRUE(window->isVisible());
}

// The one project version, as in the caption.
TEST(MainWindow, AboutCarriesTheProjectVersion) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    const AboutDialog about(window.get());
    const auto* version = about.findChild<QLabel*>(QStringLiteral("versionLabel"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(),
              QStringLiteral("Norvale Program Tesseler, Version " TESSELER_TEST_PROJECT_VERSION));
}

} // namespace
} // namespace tesseler
