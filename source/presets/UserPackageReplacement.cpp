#include "presets/UserPackageReplacement.h"

namespace tesseler {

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
    return "unusable";
}

std::string UserPackageReplacement::describe() const {
    std::string why;
    switch (reason) {
    case Reason::RepeatedSlot:
        why = "its program directory names a slot twice";
        break;
    case Reason::TruncatedDirectory:
        why = "its program directory runs past the end of the file";
        break;
    case Reason::NoDirectory:
        why = "it holds no program directory";
        break;
    case Reason::Unreadable:
        why = "it cannot be read";
        break;
    case Reason::WrongLength:
        why = "its size is wrong";
        break;
    case Reason::HeaderChanged:
        why = "its package header is not the factory package's";
        break;
    case Reason::ProgramDataChanged:
        why = "its firmware is not this program's factory firmware";
        break;
    case Reason::SlotChanged:
    case Reason::UnknownProgram:
        why = "its program directory does not fit this program's firmware";
        break;
    case Reason::Unchecked:
        why = "the factory package built into this program holds no program directory to check "
              "it against";
        break;
    }
    if (!detail.empty()) {
        why += " (" + detail + ")";
    }
    std::string text = "The user package file " + original.string() + " could not be used: " + why;
    if (replaced) {
        text += ". It was moved to " + movedTo.string() +
                " and replaced by a fresh copy of the factory package. " +
                std::to_string(carriedOver) + " of " + std::to_string(slots) +
                " slots were carried over. Check the arrangement; nothing was sent to the "
                "keyboard.";
    } else {
        text += ". It could not be replaced: " + failure + ".";
    }
    return text;
}

} // namespace tesseler
