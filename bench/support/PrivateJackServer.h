// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ChildProcess.h"

#include <string>

namespace tesseler::bench {

// A JACK server with the dummy driver under a private name, set up as the MIDI tests' one, and
// this process pointed at it (JACK_DEFAULT_SERVER, no server auto-start, TESSELER_MIDI_API=jack).
// Ready for clients once constructed; stopped when the object goes. libjack's messages about
// refused connections while it starts are silenced. Synchronous (-S) unless asked otherwise: the
// tests' server is.
class PrivateJackServer {
public:
    enum class Mode { synchronous, asynchronous };
    explicit PrivateJackServer(const std::string& name, Mode mode = Mode::synchronous);

private:
    test::ChildProcess jackd_;
};

} // namespace tesseler::bench
