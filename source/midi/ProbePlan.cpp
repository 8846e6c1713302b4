#include "ProbePlan.h"

#include <algorithm>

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
    std::vector<std::size_t> all(pairs_.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    return firstFit(all, [&](std::size_t a, std::size_t b) {
        return pairs_[a].first == pairs_[b].first || pairs_[a].second == pairs_[b].second;
    });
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
