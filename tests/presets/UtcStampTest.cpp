// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The stamp in the names of files set aside, which sort by it.
#include "presets/UtcStamp.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

TEST(UtcStamp, NamesTheMomentInUtcToTheSecond) {
    using namespace std::chrono;
    struct Case {
        sys_seconds moment;
        const char* stamp;
    };
    const Case cases[] = {
        {sys_days{2026y / December / 18} + 4h + 51min + 2s, "20261218-045102"},
        {sys_days{2000y / January / 1}, "20000101-000000"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s, "20240229-235959"},
        // Before 1970 the day is floored, not cut towards zero.
        {sys_days{1969y / December / 31} + 23h + 59min + 59s, "19691231-235959"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(utcStamp(c.moment), c.stamp);
    }
    EXPECT_EQ(utcStamp().size(), 15u);
}

} // namespace
} // namespace tesseler
