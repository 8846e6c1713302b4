// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "text/UserText.h"

namespace tesseler {

// Builds the English sentence from the inside out: each argument is rendered first, by recursion,
// and the results then go into the pattern of the sentence that holds them.
UserText::UserText(Source source, std::vector<UserText> arguments)
    : source_(source), arguments_(std::move(arguments)) {}

UserText::UserText(Source source, long count, std::vector<UserText> arguments)
    : source_(source), count_(count), arguments_(std::move(arguments)) {}

UserText UserText::plain(std::string text) {
    // An empty string still sets plain_, so it counts as plain too.
    UserText result(Source{});
    result.plain_ = std::move(text);
    return result;
}

std::string UserText::english() const {
    if (plain_) {
        return *plain_;
    }
    std::vector<std::string> filled;
    filled.reserve(arguments_.size());
    for (const UserText& argument : arguments_) {
        filled.push_back(argument.english());
    }
    // A count of 0 takes the plural, as does 1 when the source has no singular.
    const bool one = count_ && *count_ == 1 && source_.singular != nullptr;
    return fill(one ? source_.singular : source_.text, filled, count_);
}

std::string UserText::fill(std::string_view pattern, const std::vector<std::string>& arguments,
                           std::optional<long> count) {
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // '\0' matches no placeholder, so a % at the very end is copied.
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        // Only one digit is read: with two arguments, "%12" gives the first and then "2", while
        // "%3" gives index 2, which is not below 2, and stays.
        if (pattern[at] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < arguments.size()) {
            text += arguments[static_cast<std::size_t>(next - '1')];
            ++at;
        } else if (pattern[at] == '%' && next == 'n' && count) {
            text += std::to_string(*count);
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

} // namespace tesseler
