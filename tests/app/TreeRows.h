// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ArrangementModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTreeView>
#include <functional>

namespace tesseler::test {

// Every label a tree shows in reading order: each bank, then its programs (what a find leaves).
inline QStringList labelsOf(const QTreeView* tree) {
    QStringList labels;
    const QAbstractItemModel* rows = tree->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex bank = rows->index(i, 0);
        labels << bank.data().toString();
        for (int j = 0; j < rows->rowCount(bank); ++j) {
            labels << rows->index(j, 0, bank).data().toString();
        }
    }
    return labels;
}

// The labels of the program rows a tree shows.
inline QStringList programsOf(const QTreeView* tree) {
    QStringList labels;
    const QAbstractItemModel* rows = tree->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex bank = rows->index(i, 0);
        for (int j = 0; j < rows->rowCount(bank); ++j) {
            labels << rows->index(j, 0, bank).data().toString();
        }
    }
    return labels;
}

// The row of the bank's program at `programRow` as the tree shows it, or of the bank itself.
inline QModelIndex rowAt(const QTreeView* tree, int bankRow, int programRow = -1) {
    const QModelIndex bank = tree->model()->index(bankRow, 0);
    return programRow < 0 ? bank : tree->model()->index(programRow, 0, bank);
}

// The row of slot BANK:PROGRAM as the tree shows it, or of the bank when `program` is negative;
// invalid when the tree does not show it.
inline QModelIndex rowOf(const QTreeView* tree, int bank, int program = -1) {
    const QAbstractItemModel* rows = tree->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex bankRow = rows->index(i, 0);
        if (bankRow.data(ArrangementModel::numberRole).toInt() != bank) {
            continue;
        }
        if (program < 0) {
            return bankRow;
        }
        for (int j = 0; j < rows->rowCount(bankRow); ++j) {
            if (rows->index(j, 0, bankRow).data(ArrangementModel::numberRole).toInt() == program) {
                return rows->index(j, 0, bankRow);
            }
        }
    }
    return {};
}

inline QString labelOf(const QModelIndex& row) {
    return row.data().toString();
}

// Whether the row carries the changed mark.
inline bool isChanged(const QModelIndex& row) {
    return row.data(ArrangementModel::changedRole).toBool();
}

// The program rows of a tree that carry the changed mark, by label.
inline QStringList changedRowsOf(const QTreeView* tree) {
    QStringList labels;
    const QAbstractItemModel* rows = tree->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex bank = rows->index(i, 0);
        for (int j = 0; j < rows->rowCount(bank); ++j) {
            if (isChanged(rows->index(j, 0, bank))) {
                labels << labelOf(rows->index(j, 0, bank));
            }
        }
    }
    return labels;
}

// Scrolls the row into view and gives its centre on the tree's viewport.
inline QPoint centreOf(QTreeView* tree, const QModelIndex& row) {
    tree->scrollTo(row);
    return tree->visualRect(row).center();
}

// Clicks the row, which makes it the tree's current and selected row and gives the tree the focus.
inline void click(QTreeView* tree, const QModelIndex& row) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, row));
}

// A drag with real mouse events: presses on `row`, moves far enough to begin the drag, moves to
// `at` on `to`, calls `over` while the drag is held there, and releases the button there (or,
// with `escape`, presses Escape first).
inline void dragTo(QTreeView* from, const QModelIndex& row, QWidget* to, QPoint at,
                   const std::function<void()>& over = {}, bool escape = false) {
    const QPoint start = centreOf(from, row);
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(from->viewport(), start + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseMove(to, at);
    if (over) {
        over();
    }
    if (escape) {
        QTest::keyClick(to, Qt::Key_Escape);
    }
    QTest::mouseRelease(to, Qt::LeftButton, {}, at);
}

// Drags the program at (bankRow, programRow) of the Factory tree onto the row of the Modified
// tree at (bankRow, targetRow).
inline void dropFactoryProgram(QTreeView* factory, QTreeView* modified, int bankRow, int programRow,
                               int targetRow) {
    const QModelIndex target = rowAt(modified, bankRow, targetRow);
    modified->scrollTo(target);
    dragTo(factory, rowAt(factory, bankRow, programRow), modified->viewport(),
           modified->visualRect(target).center());
}

} // namespace tesseler::test
