// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The English form of a sentence and the one-pass filling the window's translator shares.
#include "text/UserText.h"

#include <gtest/gtest.h>
#include <vector>

namespace tesseler {
namespace {

TEST(UserText, FillPutsEachArgumentInOnce) {
    struct Case {
        const char* pattern;
        std::vector<std::string> arguments;
        std::optional<long> count;
        const char* filled;
    };
    const std::vector<Case> cases = {
        {"%1 of %2", {"a", "b"}, std::nullopt, "a of b"},
        {"%2, then %1", {"a", "b"}, std::nullopt, "b, then a"},
        // An argument that looks like a placeholder stays as it is.
        {"%1: %2", {"/tmp/100%2", "x"}, std::nullopt, "/tmp/100%2: x"},
        {"%1 and %3", {"a"}, std::nullopt, "a and %3"},
        {"%n lines", {}, 3, "3 lines"},
        {"%n lines", {}, std::nullopt, "%n lines"},
        {"100% sure, %", {}, std::nullopt, "100% sure, %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(UserText::fill(c.pattern, c.arguments, c.count), c.filled);
    }
}

TEST(UserText, EnglishTakesTheSingularForOneAndNestsItsArguments) {
    const auto lines = [](long n) {
        return UserText(translatableCount("test", "%n lines", "%n line"), n);
    };
    EXPECT_EQ(lines(1).english(), "1 line");
    EXPECT_EQ(lines(0).english(), "0 lines");
    EXPECT_EQ(lines(2).english(), "2 lines");
    const UserText sentence(translatable("test", "%1 of %2 were read"),
                            {lines(3), UserText::plain("a %1 file")});
    EXPECT_EQ(sentence.english(), "3 lines of a %1 file were read");
    EXPECT_TRUE(UserText::plain("x").isPlain());
    EXPECT_FALSE(sentence.isPlain());
}

} // namespace
} // namespace tesseler
