#pragma once

#include <cstdint>

namespace tesseler {

// A keyboard that can take a download: its model and the indexes of its MIDI ports.
struct DownloadDevice {
    std::int32_t model = 0; // 1 Tavrin, 2 Olvane
    std::int32_t inputPort = -1;
    std::int32_t outputPort = -1;

    friend bool operator==(const DownloadDevice&, const DownloadDevice&) = default;
};

} // namespace tesseler
