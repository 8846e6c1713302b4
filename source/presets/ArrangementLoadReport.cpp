// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/ArrangementLoadReport.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tesseler {

namespace {

// Words what a load left out, as text that can be translated, built from the inside out: a clause
// for each kind of skipped line, the clauses joined into one list, and the list set into the
// closing sentence. A load that skipped nothing gives empty text.
UserText lines(std::size_t count) {
    return UserText(translatableCount("tesseler::ArrangementLoadReport", "%n lines", "%n line"),
                    static_cast<long>(count));
}

} // namespace

std::string ArrangementLoadReport::describeSkipped() const {
    return skipped() == 0 ? std::string{} : skippedText().english();
}

UserText ArrangementLoadReport::skippedText() const {
    if (skipped() == 0) {
        return UserText::plain({});
    }
    std::vector<UserText> reasons;
    // A kind with a zero count adds no clause, so the list has no gaps. The count picks singular
    // or plural and fills %n; the first line's number fills %1.
    auto reason = [&](const Skipped& skipped, UserText::Source source) {
        if (skipped.count > 0) {
            reasons.emplace_back(source, static_cast<long>(skipped.count),
                                 std::vector{UserText::plain(std::to_string(skipped.firstLine))});
        }
    };
    reason(notALine, translatableCount("tesseler::ArrangementLoadReport",
                                       "%n lines are not of the form "
                                       "BANK,PROGRAM,FROM_BANK,FROM_PROGRAM (first: line %1)",
                                       "%n line is not of the form "
                                       "BANK,PROGRAM,FROM_BANK,FROM_PROGRAM (first: line %1)"));
    reason(noSuchSlot, translatableCount("tesseler::ArrangementLoadReport",
                                         "%n lines name a slot that the arrangement does not "
                                         "have (first: line %1)",
                                         "%n line names a slot that the arrangement does not "
                                         "have (first: line %1)"));
    reason(noFactoryProgram,
           translatableCount("tesseler::ArrangementLoadReport",
                             "%n lines name no factory program to take (first: line %1)",
                             "%n line names no factory program to take (first: line %1)"));
    // Punctuation only: the same in every language.
    static constexpr const char* lists[] = {"", "%1", "%1; %2", "%1; %2; %3"};
    // The number of clauses, 0 to 3, is the index into lists. A fourth kind of skip needs a fourth
    // pattern there, or its clause would have no placeholder. The size has to be read before
    // reasons is moved below.
    const char* list = lists[std::min(reasons.size(), std::size(lists) - 1)];
    UserText why(UserText::Source{"", list}, std::move(reasons));
    // The total is a text of its own because its plural follows a different count from the
    // sentence's %n.
    return UserText(translatableCount("tesseler::ArrangementLoadReport",
                                      "%n of %1 of %2 were skipped: %3. The other lines were "
                                      "loaded.",
                                      "%n of %1 of %2 was skipped: %3. The other lines were "
                                      "loaded."),
                    static_cast<long>(skipped()),
                    {lines(applied + skipped()), UserText::plain(file.string()), std::move(why)});
}

} // namespace tesseler
