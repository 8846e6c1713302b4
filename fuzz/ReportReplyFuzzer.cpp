// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Reply handling of the device report listener: arbitrary received parts (a length byte, then up
// to 255 bytes, repeated), checked against the report rules: a reply ends at a part whose last
// byte is F7; its text is what lies between its first and last byte, up to a zero byte; a reply
// of two bytes or fewer shows nothing; the gathered bytes are cleared either way.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "firmware/KeyboardSettings.h"
#include "midi/ReportCollector.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace tesseler;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ReportCollector collector;
    std::vector<std::uint8_t> gathered;
    std::uint32_t timestamp = 0;
    while (!input.empty()) {
        const auto part = input.take(input.byte());
        collector.onMidiInput(part.data(), static_cast<std::uint32_t>(part.size()), ++timestamp);

        std::optional<std::string> expected;
        gathered.insert(gathered.end(), part.begin(), part.end());
        if (!gathered.empty() && gathered.back() == KeyboardSettings::sysexEnd) {
            if (gathered.size() > 2) {
                std::string text;
                for (std::size_t i = 1; i + 1 < gathered.size() && gathered[i] != 0; ++i)
                    text.push_back(static_cast<char>(gathered[i]));
                expected = text;
            }
            gathered.clear();
        }

        const auto shown = collector.waitForText(std::chrono::milliseconds(0));
        fuzzCheck(shown == expected, "each finished reply shows its text once, in order");
    }
    fuzzCheck(!collector.waitForText(std::chrono::milliseconds(0)), "no text is left over");
    return 0;
}
