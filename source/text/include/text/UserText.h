// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesseler {

// A sentence the user reads, kept as its English source and its arguments, so that the command
// prints it as it stands and the window shows it in the user's language.
//
// A source is marked with translatable() (translatableCount() for one that counts), so that the
// translation tools find it; its context names the class that says it. Arguments are sentences
// of their own or plain text (a file name, a number, the system's words), put in for %1 to %9 in
// one pass, so that an argument that holds "%2" stays as it is.
class UserText {
public:
    struct Source {
        const char* context = "";
        const char* text = "";
        // A text that counts: its English singular; `text` is the plural, and %n is the count.
        const char* singular = nullptr;
    };

    explicit UserText(Source source, std::vector<UserText> arguments = {});
    // A text that counts `count`: the singular source for 1, else the plural.
    UserText(Source source, long count, std::vector<UserText> arguments = {});
    // Text shown as it is, never translated.
    static UserText plain(std::string text);

    bool isPlain() const { return plain_.has_value(); }
    const Source& source() const { return source_; }
    const std::optional<long>& count() const { return count_; }
    const std::vector<UserText>& arguments() const { return arguments_; }

    // The English sentence.
    std::string english() const;

    // `pattern` with %1 to %9 replaced by arguments[0] to [8] and %n by `count`, in one pass;
    // a % not followed by a number given stays as it is.
    static std::string fill(std::string_view pattern, const std::vector<std::string>& arguments,
                            std::optional<long> count = std::nullopt);

private:
    Source source_;
    std::optional<long> count_;
    std::vector<UserText> arguments_;
    std::optional<std::string> plain_;
};

// The markers the translation tools look for (lupdate's aliases of QT_TRANSLATE_NOOP and
// QT_TRANSLATE_N_NOOP); both hand their texts on unchanged.
constexpr UserText::Source translatable(const char* context, const char* text) {
    return {context, text, nullptr};
}
constexpr UserText::Source translatableCount(const char* context, const char* plural,
                                             const char* singular) {
    return {context, plural, singular};
}

} // namespace tesseler
