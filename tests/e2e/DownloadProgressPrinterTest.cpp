// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "cli/DownloadProgressPrinter.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tesseler::test {
namespace {

// Checks the download progress display by feeding the printer start, progress and finish calls and
// reading back the text it wrote to a string stream, once as plain lines and once as a terminal
// bar.
TEST(DownloadProgressPrinter, PercentageTruncatesAndNeverDividesByZero) {
    const struct {
        std::int64_t current;
        std::int64_t total;
        int percent;
    } cases[] = {
        {0, 917504, 0},        {1024, 917504, 0}, {458752, 917504, 50},
        {917504, 917504, 100}, {0, 0, 100},       {0x7FFFFFFF, 0x7FFFFFFF, 100},
    };
    // The quotient is cut, not rounded: 1024 of 917504 is about 0.11 and gives 0. A total of zero
    // counts as 100, and the largest 32-bit pair needs a product wider than 32 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(DownloadProgressPrinter::percentage(c.current, c.total), c.percent);
    }
}

TEST(DownloadProgressPrinter, PlainOutputIsOneLinePerNewPercentage) {
    std::ostringstream out;
    DownloadProgressPrinter printer{out, false};
    printer.downloadStarted(4096);
    for (std::int32_t done = 1024; done <= 4096; done += 1024)
        printer.downloadProgress(done);
    printer.downloadFinished(true);
    EXPECT_EQ(out.str(), "0%\n25%\n50%\n75%\n100%\n");
    EXPECT_TRUE(printer.started());
    EXPECT_TRUE(printer.succeeded());
}

TEST(DownloadProgressPrinter, TerminalOutputRedrawsOneBarAndEndsTheLine) {
    std::ostringstream out;
    DownloadProgressPrinter printer{out, true};
    printer.downloadStarted(2048);
    printer.downloadProgress(1024);
    printer.downloadFinished(false);
    const std::string text = out.str();
    // The first newline being the last character proves there is no other.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended once";
    // Half of 2048 fills 20 of the 40 cells.
    EXPECT_NE(text.find("\r[" + std::string(20, '#') + std::string(20, '.') + "] 50%"),
              std::string::npos);
    EXPECT_FALSE(printer.succeeded());
}

} // namespace
} // namespace tesseler::test
