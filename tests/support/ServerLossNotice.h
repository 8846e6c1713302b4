// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <string_view>

namespace tesseler::test {

// Whether a program's output that this test process read said the MIDI server lost messages
// ("The MIDI server reported …"). PipeWire skips a client that ran late for a cycle, and only
// that client sees its clock jump: the program's notice is then the one sign of it. runProgram
// and readText look at what they read; the MIDI suites' main asks at the end.
void noteServerLossIn(std::string_view output);
bool serverLossNoted();

} // namespace tesseler::test
