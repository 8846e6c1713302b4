// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace tesseler::test {

// The application's font, twice as large, for the length of a test; and the checks that a
// dialog keeps its texts whole at it.
class LargeFont {
public:
    LargeFont() : before_(QApplication::font()) {
        QFont large = before_;
        large.setPointSizeF(before_.pointSizeF() * 2);
        QApplication::setFont(large);
    }
    ~LargeFont() { QApplication::setFont(before_); }
    LargeFont(const LargeFont&) = delete;
    LargeFont& operator=(const LargeFont&) = delete;

private:
    QFont before_;
};

// Shown, then made as small as its layout lets it be.
inline void showAtSmallestSize(QWidget& dialog) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(1, 1);
    dialog.layout()->activate();
}

// Every label and button with a text of one line is as large as that text needs.
inline void expectTextsWhole(const QWidget& dialog) {
    int checked = 0;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap() || !label->isVisible()) {
            continue;
        }
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_GE(label->height(), label->sizeHint().height());
        ++checked;
    }
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisible()) {
            continue;
        }
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->height(), button->sizeHint().height());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace tesseler::test
