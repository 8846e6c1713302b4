// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "download/DownloadTexts.h"

namespace tesseler {

std::string DownloadTexts::failed(const std::string& reason) {
    std::string text = failedTitle;
    if (!reason.empty())
        text += " (" + reason + ")";
    return text + ". " + powerCycleAndRetry;
}

std::string DownloadTexts::inputNotOpened(int input, unsigned code) {
    return inputNotOpenedText(input, code).english();
}

UserText DownloadTexts::inputNotOpenedText(int input, unsigned code) {
    return UserText(
        translatable("tesseler::DownloadTexts",
                     "The keyboard's MIDI input %1 cannot be opened (MIDI "
                     "error %2); nothing was sent."),
        {UserText::plain(std::to_string(input)), UserText::plain(std::to_string(code))});
}

} // namespace tesseler
