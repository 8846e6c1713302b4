// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProbePlan.h"

#include "midi/MidiSystem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace tesseler {
namespace {

using Pair = ProbePlan::Pair;

std::vector<std::string> alsaNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const auto& port : ports)
        names.push_back(MidiSystem::deviceName(port, MidiSystem::Api::alsa));
    return names;
}

// RtMidi names an ALSA port "client:port client-number:port-number" in both directions, so every
// port pairs with itself only, whatever else carries the same client or port name.
TEST(ProbePlan, AlsaPortsPairWithThemselvesOnly) {
    const std::vector<std::string> inputs = {
        "Midi Through:Midi Through Port-0 14:0",
        "Tavrin:Tavrin MIDI 1 20:0",
        "Olvane:Olvane MIDI 1 24:0",
        "Olvane:Olvane MIDI 2 24:1",
        "Tavrin:Tavrin MIDI 1 28:0", // a second keyboard of the same model
    };
    const std::vector<std::string> outputs = {
        "Midi Through:Midi Through Port-0 14:0",
        "FLUID Synth (1234):Synth input port (1234:0) 128:0", // takes MIDI in only
        "Tavrin:Tavrin MIDI 1 20:0",
        "Olvane:Olvane MIDI 1 24:0",
        "Olvane:Olvane MIDI 2 24:1",
        "Tavrin:Tavrin MIDI 1 28:0",
    };
    const ProbePlan plan{alsaNames(inputs), alsaNames(outputs)};
    EXPECT_EQ(plan.pairs(), (std::vector<Pair>{{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    const auto rounds = plan.rounds();
    ASSERT_EQ(rounds.size(), 1u) << "no two pairs share a port: one wait for all";
    EXPECT_TRUE(plan.toConfirm(rounds, {2, 1, 2, 2, 1}).empty());
}

TEST(ProbePlan, PortsWithoutANameToAskPairWithNothing) {
    const ProbePlan plan{{"", "Alpha"}, {"Alpha", ""}};
    EXPECT_EQ(plan.pairs(), (std::vector<Pair>{{1, 0}}));
}

// A device with two ports each way (every pairing has its name) beside another device.
class TwinBesideAnother : public testing::Test {
protected:
    const ProbePlan plan{{"Twin", "Twin", "Other"}, {"Twin", "Other", "Twin"}};
    const std::vector<Pair> pairs{{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 1}};
};

// Every pair once, no two of a round sharing a port, in as many rounds as the busiest port has
// pairs.
void expectRoundsShareNoPort(const ProbePlan& plan, std::size_t expectedRounds) {
    const auto& pairs = plan.pairs();
    const auto rounds = plan.rounds();
    std::multiset<std::size_t> asked;
    for (const auto& round : rounds) {
        asked.insert(round.begin(), round.end());
        for (const auto a : round)
            for (const auto b : round)
                if (a != b) {
                    EXPECT_NE(pairs[a].first, pairs[b].first);
                    EXPECT_NE(pairs[a].second, pairs[b].second);
                }
    }
    std::multiset<std::size_t> all;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        all.insert(k);
    EXPECT_EQ(asked, all) << "every pair once";
    EXPECT_EQ(rounds.size(), expectedRounds);
}

TEST(ProbePlan, ABridgeWhoseDevicesHaveNoNamesTakesAsManyRoundsAsItHasPortsOneWay) {
    // Nine ports out and eight in, all of one name: 72 pairings in nine rounds.
    const ProbePlan plan{std::vector<std::string>(9, "bridge"),
                         std::vector<std::string>(8, "bridge")};
    ASSERT_EQ(plan.pairs().size(), 72u);
    expectRoundsShareNoPort(plan, 9);
}

TEST_F(TwinBesideAnother, PairsThatShareAPortNeverShareARound) {
    ASSERT_EQ(plan.pairs(), pairs);
    // The twin's crossed pairings side by side, the other device beside them.
    expectRoundsShareNoPort(plan, 2);
}

TEST_F(TwinBesideAnother, AnAnswerBesideAPairOfTheSameDeviceIsAskedAgainAlone) {
    const auto rounds = plan.rounds();
    // Round one holds (0,0), (1,2) and the other device; round two the crossed pairings, whose
    // answers may be each other's.
    const std::vector<std::int32_t> allAnswered{2, 2, 2, 2, 1};
    const auto doubtful = plan.toConfirm(rounds, allAnswered);
    EXPECT_EQ(doubtful, (std::vector<std::size_t>{0, 1, 2, 3})) << "never the other device";
    for (const auto& round : plan.roundsApart(doubtful))
        EXPECT_EQ(round.size(), 1u) << "one pair of the twin at a time";

    // Silent or not, a pair of the twin asked beside it could have drawn that answer.
    const std::vector<std::int32_t> oneAnswered{2, 0, 0, 0, 1};
    EXPECT_EQ(plan.toConfirm(rounds, oneAnswered), (std::vector<std::size_t>{0}));
}

} // namespace
} // namespace tesseler
