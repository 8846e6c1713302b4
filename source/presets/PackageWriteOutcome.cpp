// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "presets/PackageWriteOutcome.h"

namespace tesseler {

// Words the result of writing a package, picking one sentence by status and putting the file's
// name into it. The plain string is the English form of the translatable text, so the two cannot
// drift apart.
std::string PackageWriteOutcome::describe() const {
    return text().english();
}

UserText PackageWriteOutcome::text() const {
    // The file's name goes in front of whatever `more` holds, so it is %1 in each pattern and
    // further arguments start at %2.
    auto naming = [this](UserText::Source source, std::vector<UserText> more = {}) {
        more.insert(more.begin(), UserText::plain(file.string()));
        return UserText(source, std::move(more));
    };
    switch (status) {
    case Status::Written:
        return naming(translatable("tesseler::PackageWriteOutcome", "wrote %1"));
    case Status::CannotOpen:
        return naming(translatable("tesseler::PackageWriteOutcome", "cannot open %1 to write"));
    case Status::NotRz4k:
        return naming(translatable("tesseler::PackageWriteOutcome",
                                   "%1 has no program directory where the arrangement expects "
                                   "it; not written"));
    case Status::MismatchingBankStatistics:
        return naming(translatable("tesseler::PackageWriteOutcome",
                                   "%1 holds a different program directory than the arrangement "
                                   "(mismatching bank statistics); not written"));
    // Here the reason comes from `cause`, giving "FILE: CAUSE".
    case Status::IoError:
        return naming(UserText::Source{"", "%1: %2"}, {cause});
    }
    // Reached only when status matches none of the cases above; the text is then the file's name
    // alone.
    return UserText::plain(file.string());
}

} // namespace tesseler
