// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The download history's file from arbitrary bytes: refused as damaged or a later version's, or
// read into keyboards that write back to the same history.
#include "FuzzCheck.h"
#include "history/HistoryFormat.h"

#include <string_view>

using namespace tesseler;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<KeyboardRecord> keyboards;
    try {
        keyboards = HistoryFormat::decode(text);
    } catch (const HistoryFormat::Damaged&) {
        return 0;
    } catch (const HistoryFormat::Newer&) {
        return 0;
    }
    for (const KeyboardRecord& keyboard : keyboards) {
        fuzzCheck(!keyboard.downloads.empty(), "every keyboard read has a download");
        for (const HistoryEntry& entry : keyboard.downloads)
            fuzzCheck(entry.outcome.framesAccepted <= entry.outcome.frames,
                      "no more frames accepted than sent");
    }
    // What was read writes back to a document that reads as the same history.
    const std::string again = HistoryFormat::encode(keyboards);
    fuzzCheck(HistoryFormat::decode(again) == keyboards, "encode then decode gives it back");
    return 0;
}
