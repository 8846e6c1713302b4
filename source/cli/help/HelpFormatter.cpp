// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "help/HelpFormatter.h"

#include <sstream>
#include <vector>

namespace tesseler {

namespace {

// Both CLI11's column width and item's line break use this value, which keeps descriptions
// aligned.
constexpr std::size_t nameColumn = 28;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // std::getline yields no extra line for a final line feed, so wrap drops that one and its
    // callers append their own.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

HelpFormatter::HelpFormatter() {
    column_width(nameColumn);
}

std::string HelpFormatter::wrap(const std::string& text, std::size_t indent,
                                std::size_t firstUsed) {
    std::string out;
    std::size_t used = firstUsed;
    bool first = true;
    for (const std::string& line : linesOf(text)) {
        // A line of the text keeps its own indentation, also where it is broken.
        const std::size_t own = line.find_first_not_of(' ');
        // With an indent of 28, a line that starts with two spaces is set at column 30, and so are
        // its continuations.
        const std::size_t lineIndent = indent + (own == std::string::npos ? 0 : own);
        if (!first) {
            out += '\n';
            used = 0;
        }
        first = false;
        if (own == std::string::npos)
            continue; // an empty line stays empty
        // This also fills the gap after an option's name: with 11 columns used and an indent of
        // 28, 17 spaces are added. Text already past the indent gets none.
        if (used < lineIndent) {
            out.append(lineIndent - used, ' ');
            used = lineIndent;
        }
        // Reading word by word folds runs of blanks inside a line into one space.
        std::istringstream words(line);
        bool lineStart = true;
        for (std::string word; words >> word;) {
            // The 1 is the space before the word: at 75 used columns a word of 4 just fits in 80,
            // one of 5 moves down. The first word of a line is exempt, so one longer than the
            // width overruns instead of leaving an empty line. Widths are counted in bytes.
            if (!lineStart && used + 1 + word.size() > width) {
                out += '\n';
                out.append(lineIndent, ' ');
                used = lineIndent;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++used;
            }
            out += word;
            used += word.size();
            lineStart = false;
        }
    }
    return out;
}

std::string HelpFormatter::item(const std::string& name, const std::string& description) const {
    std::string out = "  " + name;
    if (description.empty())
        return out + '\n';
    // At least two spaces must separate name and description: a name of 24 characters still shares
    // its line (2 + 24 + 2 = 28), one of 25 puts the description on the next.
    if (out.size() + 2 > nameColumn) {
        out += '\n';
        return out + wrap(description, nameColumn, 0) + '\n';
    }
    return out + wrap(description, nameColumn, out.size()) + '\n';
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    const std::string description = app->get_description();
    return description.empty() ? std::string{} : wrap(description, 0, 0) + '\n';
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    // CLI11 composes the usage text; only its line breaks are redone here.
    const std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    return wrap(usage, 0, 0) + '\n';
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
    // The call to make_option_opts reaches the override below, which keeps CLI11's own remarks out
    // of the name column.
    return item(make_option_name(option, isPositional) + make_option_opts(option),
                make_option_desc(option));
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // A flag takes no value; a positional argument is its own name.
    if (option->get_type_size() == 0 || option->get_positional())
        return {};
    // The leading space separates it from the name, as in "--user-folder DIR".
    return " " + option->get_type_name();
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    return item(sub->get_display_name(), sub->get_description());
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string footer = app->get_footer();
    return footer.empty() ? std::string{} : wrap(footer, 0, 0) + '\n';
}

} // namespace tesseler
