// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RtMidiErrorTrap.h"

#include <utility>

namespace tesseler {

void RtMidiErrorTrap::install(RtMidi& midi) {
    midi.setErrorCallback(&callback, this);
}

bool RtMidiErrorTrap::takeServerUnreachable() {
    const std::lock_guard lock{mutex_};
    return std::exchange(serverUnreachable_, false);
}

std::optional<RtMidiError::Type> RtMidiErrorTrap::takeFailure() {
    const std::lock_guard lock{mutex_};
    return std::exchange(failure_, std::nullopt);
}

void RtMidiErrorTrap::callback(RtMidiError::Type type, const std::string& text, void* self) {
    auto& trap = *static_cast<RtMidiErrorTrap*>(self);
    const std::lock_guard lock{trap.mutex_};
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        // RtMidi's JACK ports say so when their client could not be opened.
        if (text.find("server not running") != std::string::npos)
            trap.serverUnreachable_ = true;
        return;
    }
    if (!trap.failure_)
        trap.failure_ = type;
}

} // namespace tesseler
