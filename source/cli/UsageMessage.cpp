// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "UsageMessage.h"

namespace tesseler {

namespace {

// A lone "-" is no option, but a negative number such as "-5" counts as one.
bool isOption(const std::string& argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// The first argument no app took: the chosen subcommand's (innermost first), else the app's.
std::pair<std::string, const CLI::App*> firstUnused(const CLI::App& app) {
    // Without a filter CLI11 gives only the subcommands the parse chose; recursing before looking
    // at this app's own leftovers lets the innermost one win.
    for (const CLI::App* sub : app.get_subcommands()) {
        const auto inner = firstUnused(*sub);
        if (!inner.first.empty())
            return inner;
    }
    // False leaves out the subcommands' leftovers, so the argument is paired with the app that
    // holds it.
    const auto left = app.remaining(false);
    return {left.empty() ? std::string{} : left.front(), &app};
}

std::string commandList(const CLI::App& app) {
    std::string names;
    // The empty filter selects the defined subcommands, not just the parsed ones.
    for (const CLI::App* sub : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

// CLI11's "NAME: rest" as NAME and rest.
std::pair<std::string, std::string> nameAndRest(const std::string& text) {
    const auto colon = text.find(": ");
    if (colon == std::string::npos)
        return {{}, text};
    return {text.substr(0, colon), text.substr(colon + 2)};
}

} // namespace

std::string UsageMessage::of(const CLI::ParseError& error, const CLI::App& app) {
    const std::string text = error.what();
    const auto code = static_cast<CLI::ExitCodes>(error.get_exit_code());
    switch (code) {
    case CLI::ExitCodes::RequiredError:
    case CLI::ExitCodes::ExtrasError: {
        // Both errors look for a leftover first: a mistyped command also leaves the required
        // command missing, and naming the stray word tells the user more.
        const auto [unused, owner] = firstUnused(app);
        const bool subcommand = owner != &app;
        if (!unused.empty()) {
            const std::string where = subcommand ? owner->get_name() + ": " : std::string{};
            if (isOption(unused))
                return where + "unknown option '" + unused + "'";
            // With no command chosen, the stray word stood where the command belongs.
            if (!subcommand && app.get_subcommands().empty())
                return "unknown command '" + unused + "'";
            return where + "unexpected argument '" + unused + "'";
        }
        // A missing option raises RequiredError too, so CLI11's wording tells them apart; other
        // wording falls through to its own text.
        if (code == CLI::ExitCodes::RequiredError && app.get_subcommands().empty() &&
            text.find("subcommand") != std::string::npos)
            return "a command is missing (one of " + commandList(app) + ")";
        return text;
    }
    case CLI::ExitCodes::ArgumentMismatch: {
        const auto [name, rest] = nameAndRest(text);
        // These tests depend on CLI11's English phrases; a text that matches neither is passed on
        // unchanged.
        if (!name.empty() && rest.ends_with(" missing"))
            return name + ": a value is missing";
        if (!name.empty() && rest.starts_with("At Most"))
            return name + ": given more than once";
        return text;
    }
    case CLI::ExitCodes::ConversionError: {
        // "Could not convert: --input = x"
        const auto [head, rest] = nameAndRest(text);
        // The first " = " splits, so "--input = a = b" becomes "--input: cannot read 'a = b'".
        const auto equals = rest.find(" = ");
        if (head == "Could not convert" && equals != std::string::npos)
            return rest.substr(0, equals) + ": cannot read '" + rest.substr(equals + 3) + "'";
        return text;
    }
    default:
        return text;
    }
}

} // namespace tesseler
