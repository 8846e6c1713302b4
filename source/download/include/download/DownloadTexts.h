// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <cstdint>
#include <string>

namespace tesseler {

// The words a download ends with, written once for the window and the command. Plain English;
// the window passes them through its translator keyed by this text.
struct DownloadTexts {
    static constexpr const char* completeTitle =
        translatable("tesseler::DownloadTexts", "Download Complete").text;
    static constexpr const char* powerCycleNow =
        translatable("tesseler::DownloadTexts",
                     "Please power off and power on your Tavrin/Olvane now")
            .text;
    static constexpr const char* failedTitle =
        translatable("tesseler::DownloadTexts", "Download did not complete successfully").text;
    static constexpr const char* powerCycleAndRetry =
        translatable("tesseler::DownloadTexts",
                     "Please power off and power on your Tavrin/Olvane and re-download "
                     "the firmware")
            .text;
    static constexpr const char* productResetTitle =
        translatable("tesseler::DownloadTexts", "Product Reset").text;
    static constexpr const char* notStartedTitle =
        translatable("tesseler::DownloadTexts", "Download did not start").text;
    static constexpr const char* loaderDidNotStart =
        translatable("tesseler::DownloadTexts",
                     "The keyboard did not start its loader; nothing was sent. Check that it is "
                     "connected and switched on, then try again.")
            .text;
    // The loader request had no answer in time: the keyboard may have started its loader all
    // the same, its answer late or lost.
    static constexpr const char* loaderUnanswered =
        translatable("tesseler::DownloadTexts",
                     "The keyboard did not answer the loader request in time; nothing was sent, "
                     "but it may be waiting in its loader. Please power off and power on your "
                     "Tavrin/Olvane, then try again.")
            .text;
    static constexpr const char* notSentTitle =
        translatable("tesseler::DownloadTexts", "Download not started").text;

    // "Download did not complete successfully (reason). Please power off ... re-download ..."
    static std::string failed(const std::string& reason);
    // Said after a failure when the MIDI server reported `xruns` (> 0) during the download: the
    // transport may have lost or repeated messages, and what helps.
    static UserText serverLostMessages(std::uint64_t xruns);
    // The keyboard's MIDI input could not be opened.
    static std::string inputNotOpened(int input, unsigned code);
    static UserText inputNotOpenedText(int input, unsigned code);
};

} // namespace tesseler
