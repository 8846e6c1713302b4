#pragma once

#include <string>

namespace tesseler {

// The words a download ends with, written once for the window and the command. Plain English;
// the window passes them through its translator keyed by this text.
struct DownloadTexts {
    static constexpr const char* completeTitle = "Download Complete";
    static constexpr const char* powerCycleNow =
        "Please power off and power on your Tavrin/Olvane now";
    static constexpr const char* failedTitle = "Download did not complete successfully";
    static constexpr const char* powerCycleAndRetry =
        "Please power off and power on your Tavrin/Olvane and re-download the firmware";
    static constexpr const char* productResetTitle = "Product Reset";
    static constexpr const char* notStartedTitle = "Download did not start";
    static constexpr const char* loaderDidNotStart =
        "The keyboard did not start its loader; nothing was sent. Check that it is connected and "
        "switched on, then try again.";
    static constexpr const char* notSentTitle = "Download not started";

    // "Download did not complete successfully (reason). Please power off ... re-download ..."
    static std::string failed(const std::string& reason);
    // The keyboard's MIDI input could not be opened.
    static std::string inputNotOpened(int input, unsigned code);
};

} // namespace tesseler
