// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>

namespace tesseler {
namespace {

// Checks how PresetCatalogue turns "number,name" lines into a map from program offset to name.
// parse() views the text as bytes, runs a fresh catalogue over it and returns the map by value, so
// the result outlives the catalogue. One test compares small texts with the expected map, the
// other feeds random bytes.
std::map<std::int32_t, std::string> parse(std::string_view text) {
    PresetCatalogue c;
    c.parseCatalogue(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return c.names();
}

TEST(ParseCatalogue, Lines) {
    struct Case {
        const char* what;
        std::string text;
        std::map<std::int32_t, std::string> expected;
    };
    // The 32-bit range is tested at its edges: 2147483647 is kept and 2147483648 dropped. A line
    // needs digits before its comma, but other text may follow them, so "12abc,Organ" gives 12.
    const Case cases[] = {
        {"empty name", "5018,\r\n", {{5018, ""}}},
        {"only the first comma separates", "12,Strings, Warm\r\n", {{12, "Strings, Warm"}}},
        {"name keeps leading spaces", "12,  Pad\r\n", {{12, "  Pad"}}},
        {"leading white space and sign", "  \t-12,a\r\n+7,b", {{-12, "a"}, {7, "b"}}},
        {"digits then letters", "12abc,Organ\r\n", {{12, "Organ"}}},
        {"no comma", "12 Organ\r\n13,Flute\r\n", {{13, "Flute"}}},
        {"first name stays", "12,First\r\n12,Second\r\n", {{12, "First"}}},
        {"CR CR LF LF, last line unbroken", "1,a\r\r\n\n2,b", {{1, "a"}, {2, "b"}}},
        {"no number", "abc,Name\r\n,Empty\r\n-,Sign\r\n", {}},
        {"outside 32 bits", "2147483648,x\r\n-2147483649,y\r\n99999999999999999999,z\r\n", {}},
        {"32-bit limits",
         "2147483647,max\r\n-2147483648,min\r\n",
         {{2147483647, "max"}, {-2147483648, "min"}}},
        {"only line breaks", "\r\n\r\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.text), c.expected);
    }
}

TEST(ParseCatalogue, RandomBytesNeverBreakIt) {
    std::mt19937 random(131);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(random() % 2000);
        for (auto& b : bytes) {
            // Bias towards digits, commas and line breaks so that many lines half-parse.
            const char interesting[] = "0123456789,,\r\n-+ ";
            // About half the bytes are arbitrary; the rest come from the 17 listed characters or
            // the literal's terminating NUL, hence 18.
            b = random() % 2 ? static_cast<std::uint8_t>(random())
                             : static_cast<std::uint8_t>(interesting[random() % 18]);
        }
        PresetCatalogue c;
        c.parseCatalogue(bytes);
        // The names are not known in advance, so the check is a rule for any input: a name ends
        // before its line break.
        for (const auto& [offset, name] : c.names()) {
            EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tesseler
