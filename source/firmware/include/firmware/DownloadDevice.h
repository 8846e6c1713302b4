// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/MidiPortId.h"

#include <cstdint>
#include <string>

namespace tesseler {

// A keyboard that can take a download: its model, the indexes of its MIDI ports and the device
// name both ports carried when it was found, and the ports' identities. Indexes shift as devices
// come and go: they are for the user's eyes only. A download opens the ports by their identities
// and checks them, with the name, before it sends anything.
struct DownloadDevice {
    std::int32_t model = 0; // 1 Tavrin, 2 Olvane; 0 when busy (it was not asked)
    std::int32_t inputPort = -1;
    std::int32_t outputPort = -1;
    std::string name;
    // Another program is downloading to it, so discovery did not disturb it with a question.
    bool busy = false;
    MidiPortId inputId{};
    MidiPortId outputId{};

    friend bool operator==(const DownloadDevice&, const DownloadDevice&) = default;
};

} // namespace tesseler
