// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The one UTF-8 check the history reader, the history writer and the listings share.
#include "presets/Utf8Text.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

TEST(Utf8Text, TakesWellFormedUtf8AndNothingElse) {
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with a control", std::string("Bell\x07\0", 6), true},
        {"two bytes", "Fl\xC3\xBCgel", true},
        {"three bytes", "\xE2\x99\xAA", true},
        {"four bytes", "\xF0\x9F\x8E\xB9", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"Latin-1", "Fl\xFCgel", false},
        {"a continuation alone", "\x80", false},
        {"a lead without its continuation", "\xC3(", false},
        {"cut short at the end", "ok \xE2\x99", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

// Text that is not UTF-8 is read as Latin-1 as a whole, even where part of it would pass as
// UTF-8: every byte stays one character.
TEST(Utf8Text, TextThatIsNotUtf8IsReadAsLatin1AsAWhole) {
    EXPECT_EQ(asUtf8("Fl\xC3\xBCgel"), "Fl\xC3\xBCgel");
    EXPECT_EQ(asUtf8("Fl\xFCgel"), "Fl\xC3\xBCgel");
    EXPECT_EQ(asUtf8("\xC3\xBC\xFF"), "\xC3\x83\xC2\xBC\xC3\xBF");
}

} // namespace
} // namespace tesseler
