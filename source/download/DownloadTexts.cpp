#include "download/DownloadTexts.h"

namespace tesseler {

std::string DownloadTexts::failed(const std::string& reason) {
    std::string text = failedTitle;
    if (!reason.empty())
        text += " (" + reason + ")";
    return text + ". " + powerCycleAndRetry;
}

std::string DownloadTexts::inputNotOpened(int input, unsigned code) {
    return "The keyboard's MIDI input " + std::to_string(input) + " cannot be opened (MIDI error " +
           std::to_string(code) + "); nothing was sent.";
}

} // namespace tesseler
