#include "presets/PackageWriteOutcome.h"

namespace tesseler {

std::string PackageWriteOutcome::describe() const {
    const std::string name = file.string();
    switch (status) {
    case Status::Written:
        return "wrote " + name;
    case Status::CannotOpen:
        return "cannot open " + name + " to write";
    case Status::NotRz4k:
        return name + " has no program directory where the arrangement expects it; not written";
    case Status::MismatchingBankStatistics:
        return name + " holds a different program directory than the arrangement (mismatching "
                      "bank statistics); not written";
    case Status::IoError:
        return name + ": " + cause;
    }
    return name;
}

} // namespace tesseler
