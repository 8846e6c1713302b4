// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The About box and the main window at a large font: laid out, so no text is cut even at their
// smallest size; the program's icon is linked in and loads.
#include "AboutDialog.h"
#include "LargeFont.h"
#include "WindowFixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::expectTextsWhole;
using test::LargeFont;
using test::showAtSmallestSize;

TEST(DialogLayout, TheAboutBoxAndTheWindowKeepTheirTextsWholeAtALargeFont) {
    const LargeFont large;
    {
        SCOPED_TRACE("About box");
        AboutDialog about;
        ASSERT_NO_FATAL_FAILURE(showAtSmallestSize(about));
        expectTextsWhole(about);
        EXPECT_TRUE(about.hasIcon());
    }
    {
        SCOPED_TRACE("main window");
        test::WindowFixture fixture;
        auto window = fixture.makeWindow();
        ASSERT_NO_FATAL_FAILURE(showAtSmallestSize(*window));
        expectTextsWhole(*window);
    }
}

TEST(DialogLayout, TheProgramsIconLoads) {
    test::WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_FALSE(window->windowIcon().pixmap(QSize(32, 32)).isNull());
}

} // namespace
} // namespace tesseler
