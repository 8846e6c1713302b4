// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackIdentityProbes.h"

#include "SimulatedKeyboardProcess.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiFirmwareDownloader.h"

#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using Pair = JackIdentityProbes::PortPair;

// Scaled like the downloader's own waits, so the probes give a simulated keyboard as long to
// answer as the downloader would.
constexpr auto timeout =
    KeyboardSettings::identityReplyTimeout * MidiFirmwareDownloader::timeoutScale;

// The simulator's two port indices in the order identify() takes them, input first. The casts only
// match the pair's unsigned type.
Pair pairOf(const SimulatedKeyboardProcess& sim) {
    return {static_cast<std::uint32_t>(sim.inputIndex()),
            static_cast<std::uint32_t>(sim.outputIndex())};
}

// Results come back in the order of the pairs, with 0 for a pair that gave no model. One probes
// object serves all the calls, so whatever it keeps between them is tested too.
TEST(JackIdentityProbes, EachCallAsksOnlyThePairsItIsGiven) {
    SimulatedKeyboardProcess olvane{{"--model", "2"}};
    SimulatedKeyboardProcess tavrin{{"--model", "1"}};
    SimulatedKeyboardProcess silent{{"--identity", "none"}};
    JackIdentityProbes probes;

    EXPECT_EQ(probes.identify({pairOf(olvane), pairOf(silent)}, timeout),
              (std::vector<std::int32_t>{2, 0}));
    // The slots change hands: a port left connected from the last call would answer for the
    // silent keyboard now.
    EXPECT_EQ(probes.identify({pairOf(silent), pairOf(tavrin)}, timeout),
              (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(probes.identify({pairOf(olvane)}, timeout), (std::vector<std::int32_t>{2}));

    // The list's size is the first index that names no port, one past the last valid one.
    const auto none = static_cast<std::uint32_t>(probes.inputNames().size());
    EXPECT_EQ(probes.identify({{none, 0}}, timeout), (std::vector<std::int32_t>{0}))
        << "an index past the list asks nobody";

    ASSERT_EQ(olvane.stop(), 0);
    ASSERT_EQ(tavrin.stop(), 0);
    ASSERT_EQ(silent.stop(), 0);
    // Olvane was in the first and third calls, Tavrin in the second, and the silent one in the
    // first two. A higher count would mean that a keyboard was asked in a call that didn't list
    // it.
    EXPECT_EQ(olvane.count("identity_requests"), 2u);
    EXPECT_EQ(tavrin.count("identity_requests"), 1u);
    EXPECT_EQ(silent.count("identity_requests"), 2u);
}

} // namespace
} // namespace tesseler::test
