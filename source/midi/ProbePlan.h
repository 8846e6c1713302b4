// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tesseler {

// Which pairs of an input and an output discovery asks for their identity, and which of them at
// the same time. Names only: the same plan serves every MIDI system.
//
// Pairs that share a port are asked one after the other: the reply on a shared input would be
// taken for each of them. Pairs that share none are asked side by side, whatever their names, so
// that devices which keep silent cost one wait in all. Two pairs of one device asked together can
// still hear each other's answer (a device that answers on its output k what came in on its input
// k makes the crossed pairings look like keyboards), so a pair that answered beside another pair
// of its device is asked again without it before it is believed.
class ProbePlan {
public:
    using Pair = std::pair<std::uint32_t, std::uint32_t>; // input index, output index
    using Round = std::vector<std::size_t>;               // indexes into pairs()

    // Every input with every output of the same device name, in input, then output order. An
    // empty name (a port not to be asked) pairs with nothing.
    ProbePlan(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

    const std::vector<Pair>& pairs() const { return pairs_; }

    // Every pair once, in as few rounds as the port with most pairs allows; no two pairs of a
    // round share a port.
    std::vector<Round> rounds() const;
    // The pairs with a model (models[k] != 0) that shared a round with another pair of their
    // device, in pair order.
    std::vector<std::size_t> toConfirm(const std::vector<Round>& rounds,
                                       const std::vector<std::int32_t>& models) const;
    // Those pairs in rounds that hold at most one pair of each device.
    std::vector<Round> roundsApart(const std::vector<std::size_t>& members) const;

private:
    std::vector<Pair> pairs_;
    std::vector<std::string> names_; // the device of each pair
};

} // namespace tesseler
