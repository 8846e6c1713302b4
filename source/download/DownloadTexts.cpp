// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "download/DownloadTexts.h"

namespace tesseler {

// Builds the download messages that depend on run-time values: a failure reason, an xrun count, or
// an input and its error number. A failure joins the title, the reason in brackets and the advice
// to power-cycle; an empty reason leaves the brackets out, so the title is followed directly by
// the full stop. The message for an unopened input exists as translatable text, and its plain
// string is the English rendering of that same text, which keeps the two alike.
std::string DownloadTexts::failed(const std::string& reason) {
    std::string text = failedTitle;
    if (!reason.empty())
        text += " (" + reason + ")";
    return text + ". " + powerCycleAndRetry;
}

// The plural wording comes first and carries the count as %n; the second is for a single xrun and
// names no number.
UserText DownloadTexts::serverLostMessages(std::uint64_t xruns) {
    return UserText(translatableCount("tesseler::DownloadTexts",
                                      "The MIDI server reported %n xruns during the download: "
                                      "it was too busy to pass every MIDI message in time, and "
                                      "lost or repeated some, so the failure may not be the "
                                      "keyboard's. Close what loads the computer, choose a "
                                      "larger period, or use a synchronous server (jackd -S), "
                                      "then download again.",
                                      "The MIDI server reported an xrun during the download: "
                                      "it was too busy to pass every MIDI message in time, and "
                                      "lost or repeated some, so the failure may not be the "
                                      "keyboard's. Close what loads the computer, choose a "
                                      "larger period, or use a synchronous server (jackd -S), "
                                      "then download again."),
                    static_cast<long>(xruns));
}

std::string DownloadTexts::inputNotOpened(int input, unsigned code) {
    return inputNotOpenedText(input, code).english();
}

// Input 2 with code 7 reads "MIDI input 2 cannot be opened (MIDI error 7)"; the input number is
// shown as passed, without adding one.
UserText DownloadTexts::inputNotOpenedText(int input, unsigned code) {
    return UserText(
        translatable("tesseler::DownloadTexts",
                     "The keyboard's MIDI input %1 cannot be opened (MIDI "
                     "error %2); nothing was sent."),
        {UserText::plain(std::to_string(input)), UserText::plain(std::to_string(code))});
}

} // namespace tesseler
