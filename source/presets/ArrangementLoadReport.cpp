#include "presets/ArrangementLoadReport.h"

#include <vector>

namespace tesseler {

namespace {

std::string lines(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

} // namespace

std::string ArrangementLoadReport::describeSkipped() const {
    if (skipped() == 0) {
        return {};
    }
    std::vector<std::string> reasons;
    auto reason = [&](const Skipped& skipped, const char* singular, const char* plural) {
        if (skipped.count > 0) {
            reasons.push_back(lines(skipped.count) + " " +
                              (skipped.count == 1 ? singular : plural) + " (first: line " +
                              std::to_string(skipped.firstLine) + ")");
        }
    };
    reason(notALine, "is not of the form BANK,PROGRAM,FROM_BANK,FROM_PROGRAM",
           "are not of the form BANK,PROGRAM,FROM_BANK,FROM_PROGRAM");
    reason(noSuchSlot, "names a slot that the arrangement does not have",
           "name a slot that the arrangement does not have");
    reason(noFactoryProgram, "names no factory program to take", "name no factory program to take");
    std::string text = std::to_string(skipped()) + " of " + lines(applied + skipped()) + " of " +
                       file.string() + (skipped() == 1 ? " was" : " were") + " skipped: ";
    for (std::size_t k = 0; k < reasons.size(); ++k) {
        text += (k == 0 ? "" : "; ") + reasons[k];
    }
    return text + ". The other lines were loaded.";
}

} // namespace tesseler
