// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/KeyboardSettings.h"

#include <cstdint>
#include <span>

namespace tesseler {

// Tells the system-exclusive data in a stream of received MIDI messages from the rest: a sysex
// may come in several messages, the later ones without F0; short messages never count.
class SysexStream {
public:
    // Whether the message is system-exclusive data, whole or a piece of it.
    bool accept(std::span<const std::uint8_t> message) {
        if (message.empty())
            return false;
        const auto first = message.front();
        if (first == KeyboardSettings::sysexStart)
            inSysex_ = true;
        else if (!inSysex_ || (first >= 0x80 && first != KeyboardSettings::sysexEnd))
            return false;
        inSysex_ = message.back() != KeyboardSettings::sysexEnd;
        return true;
    }

private:
    bool inSysex_ = false;
};

} // namespace tesseler
