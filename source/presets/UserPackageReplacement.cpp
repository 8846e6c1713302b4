#include "UserPackageReplacement.h"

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
    }
    if (!detail.empty()) {
        why += " (" + detail + ")";
    }
    std::string text = "The user package file " + original.string() + " could not be used: " + why;
    if (replaced) {
        text += ". It was moved to " + movedTo.string() +
                " and replaced by a fresh copy of the factory package; the arrangement is back to "
                "the factory one.";
    } else {
        text += ". It could not be replaced: " + failure + ".";
    }
    return text;
}

} // namespace tesseler
