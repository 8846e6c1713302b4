// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/UserPackageReplacement.h"

namespace tesseler {

// Turns the record of a rejected user package file into words. The reason code has two forms: a
// fixed short name, which the header says also goes into the moved file's name, and a clause for
// the user. The clause is built first, gains the detail if there is one, and then goes into one of
// two sentences depending on whether the file was replaced. The English description is taken from
// that same translatable text, so the two agree.
const char* UserPackageReplacement::reasonName(Reason reason) {
    switch (reason) {
    case Reason::RepeatedSlot:
        return "repeated-slot";
    case Reason::TruncatedDirectory:
        return "truncated-directory";
    case Reason::NoDirectory:
        return "no-directory";
    case Reason::Unreadable:
        return "unreadable";
    case Reason::WrongLength:
        return "wrong-length";
    case Reason::HeaderChanged:
        return "header-changed";
    case Reason::ProgramDataChanged:
        return "program-data-changed";
    case Reason::SlotChanged:
        return "slot-changed";
    case Reason::UnknownProgram:
        return "unknown-program";
    case Reason::Unchecked:
        return "unchecked";
    }
    // Reached only by a value that matches no case. Leaving out a default lets compilers warn when
    // an enumerator has no case here.
    return "unusable";
}

std::string UserPackageReplacement::describe() const {
    return text().english();
}

// Builds the sentence from the inside out: reason clause, optional detail, then the outer
// sentence. Each clause starts in lower case and has no full stop because it lands after a colon
// at %2.
UserText UserPackageReplacement::text() const {
    auto why = [](UserText::Source source) { return UserText(source); };
    UserText reasonText = UserText::plain({});
    switch (reason) {
    case Reason::RepeatedSlot:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "its program directory names a slot twice"));
        break;
    case Reason::TruncatedDirectory:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "its program directory runs past the end of the file"));
        break;
    case Reason::NoDirectory:
        reasonText =
            why(translatable("tesseler::UserPackageReplacement", "it holds no program directory"));
        break;
    case Reason::Unreadable:
        reasonText = why(translatable("tesseler::UserPackageReplacement", "it cannot be read"));
        break;
    case Reason::WrongLength:
        reasonText = why(translatable("tesseler::UserPackageReplacement", "its size is wrong"));
        break;
    case Reason::HeaderChanged:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "its package header is not the factory package's"));
        break;
    case Reason::ProgramDataChanged:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "its firmware is not this program's factory firmware"));
        break;
    // Both reasons share one sentence for the user; reasonName still tells them apart.
    case Reason::SlotChanged:
    case Reason::UnknownProgram:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "its program directory does not fit this program's "
                                      "firmware"));
        break;
    // Here the clause speaks of the built-in factory package, not of the user's file.
    case Reason::Unchecked:
        reasonText = why(translatable("tesseler::UserPackageReplacement",
                                      "the factory package built into this program holds no "
                                      "program directory to check it against"));
        break;
    }
    // With a detail "X", "it cannot be read" becomes "it cannot be read (X)". The old clause is
    // moved into the new text before the assignment gives reasonText its value again.
    if (!detail.english().empty()) {
        // Punctuation only.
        reasonText = UserText(UserText::Source{"", "%1 (%2)"}, {std::move(reasonText), detail});
    }
    if (replaced) {
        // Arguments fill the placeholders by position, so their order must match %1 to %5:
        // carriedOver 125 and slots 128 read "125 of 128 slots were carried over".
        return UserText(
            translatable("tesseler::UserPackageReplacement",
                         "The user package file %1 could not be used: %2. It was moved to %3 "
                         "and replaced by a fresh copy of the factory package. %4 of %5 slots "
                         "were carried over. Check the arrangement; nothing was sent to the "
                         "keyboard."),
            {UserText::plain(original.string()), std::move(reasonText),
             UserText::plain(movedTo.string()), UserText::plain(std::to_string(carriedOver)),
             UserText::plain(std::to_string(slots))});
    }
    // Uses failure in place of movedTo and the slot counts, which this sentence leaves out.
    return UserText(translatable("tesseler::UserPackageReplacement",
                                 "The user package file %1 could not be used: %2. It could not "
                                 "be replaced: %3."),
                    {UserText::plain(original.string()), std::move(reasonText), failure});
}

} // namespace tesseler
