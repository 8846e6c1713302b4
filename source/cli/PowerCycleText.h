#pragma once

namespace tesseler {

// The window's words for the end of a download, which the command uses too.
inline constexpr const char* powerCycleNow = "Please power off and power on your Tavrin/Olvane now";
inline constexpr const char* powerCycleAndRetry =
    "Please power off and power on your Tavrin/Olvane and re-download the firmware";

} // namespace tesseler
