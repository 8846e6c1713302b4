// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProbePlan.h"

#include <algorithm>
#include <map>

namespace tesseler {

namespace {

// Puts each member into the first round that holds nothing it clashes with.
template <typename Clash>
std::vector<ProbePlan::Round> firstFit(const std::vector<std::size_t>& members, Clash clash) {
    std::vector<ProbePlan::Round> rounds;
    for (const std::size_t k : members) {
        const auto fits = [&](const ProbePlan::Round& round) {
            return std::none_of(round.begin(), round.end(),
                                [&](std::size_t other) { return clash(k, other); });
        };
        const auto round = std::find_if(rounds.begin(), rounds.end(), fits);
        if (round == rounds.end())
            rounds.push_back({k});
        else
            round->push_back(k);
    }
    return rounds;
}

} // namespace

ProbePlan::ProbePlan(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs) {
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        for (std::uint32_t j = 0; j < outputs.size(); ++j)
            if (!inputs[i].empty() && inputs[i] == outputs[j]) {
                pairs_.emplace_back(i, j);
                names_.push_back(inputs[i]);
            }
}

std::vector<ProbePlan::Round> ProbePlan::rounds() const {
    // Ports of different names are never shared, and the pairs of one name are every input of
    // that name with every output of it: input a and output b of the name (counted among that
    // name's ports) go in round (a + b) mod m, m the larger count. Two pairs with the same
    // input, or the same output, then never meet, and no fewer rounds could hold the pairs of the
    // port with most of them.
    std::map<std::string,
             std::pair<std::map<std::uint32_t, std::size_t>, std::map<std::uint32_t, std::size_t>>>
        ports; // per name: its inputs and its outputs, each with its count among them
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        auto& [inputs, outputs] = ports[names_[k]];
        inputs.emplace(pairs_[k].first, inputs.size());
        outputs.emplace(pairs_[k].second, outputs.size());
    }
    std::vector<Round> rounds;
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        const auto& [inputs, outputs] = ports.at(names_[k]);
        const std::size_t m = std::max(inputs.size(), outputs.size());
        const std::size_t round = (inputs.at(pairs_[k].first) + outputs.at(pairs_[k].second)) % m;
        if (rounds.size() <= round)
            rounds.resize(round + 1);
        rounds[round].push_back(k);
    }
    return rounds;
}

std::vector<std::size_t> ProbePlan::toConfirm(const std::vector<Round>& rounds,
                                              const std::vector<std::int32_t>& models) const {
    std::vector<std::size_t> doubtful;
    for (const Round& round : rounds)
        for (const std::size_t k : round)
            if (models.at(k) != 0 &&
                std::any_of(round.begin(), round.end(), [&](std::size_t other) {
                    return other != k && names_[other] == names_[k];
                }))
                doubtful.push_back(k);
    std::sort(doubtful.begin(), doubtful.end());
    return doubtful;
}

std::vector<ProbePlan::Round>
ProbePlan::roundsApart(const std::vector<std::size_t>& members) const {
    return firstFit(members, [&](std::size_t a, std::size_t b) { return names_[a] == names_[b]; });
}

} // namespace tesseler
