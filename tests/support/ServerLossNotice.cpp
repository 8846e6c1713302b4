// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ServerLossNotice.h"

#include <atomic>

namespace tesseler::test {
namespace {

// One per test process, which runs one case: what every reader of output tells the main.
std::atomic<bool> noted{false}; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

void noteServerLossIn(std::string_view output) {
    if (output.find("The MIDI server reported") != std::string_view::npos)
        noted.store(true);
}

bool serverLossNoted() {
    return noted.load();
}

} // namespace tesseler::test
