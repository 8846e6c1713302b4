// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// A device's report reaches the terminal with its control characters escaped and its printable
// text as it came.
#include "PrintableText.h"

#include <gtest/gtest.h>
#include <string>

namespace tesseler {
namespace {

TEST(PrintableText, ControlsAreEscapedAndPrintableTextStays) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"Olvane v1.02 serial 0042", "Olvane v1.02 serial 0042"},
        {"two\nlines", "two\nlines"},
        // Clear the screen, retitle the terminal (OSC ended by BEL), return to the line's start.
        {"\x1b[2J\x1b]0;owned\x07 ok\r", "\\x1b[2J\\x1b]0;owned\\x07 ok\\r"},
        {std::string{"a\0b", 3} + "\t\x7f", "a\\x00b\\t\\x7f"},
        {"Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x8e\xb9",
         "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x8e\xb9"},
        {"Latin-1: Gr\xfc\xdf", "Latin-1: Gr\xfc\xdf"},
        // C1 controls: CSI as UTF-8 (U+009B) and as a Latin-1 byte.
        {"\xc2\x9b"
         "2J \x9b"
         "2J",
         "\\xc2\\x9b2J \\x9b2J"},
        // A UTF-8 lead byte without its continuation is a Latin-1 letter.
        {"\xc3(", "\xc3("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(PrintableText::escapeControls(c.text), c.shown);
    }
}

} // namespace
} // namespace tesseler
