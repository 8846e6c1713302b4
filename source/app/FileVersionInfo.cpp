// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileVersionInfo.h"

#include "ProgramVersion.h"

#include <QCoreApplication>

namespace tesseler {

// Unpacks the version from a version block and turns it into text: the constructor rejects an
// absent block and fileVersion() a wrong signature, and versionText() catches both and answers
// with a fixed text.
FileVersionInfo::FileVersionInfo(std::optional<Block> block) {
    if (!block) {
        throw NoVersionInfo();
    }
    block_ = *block;
}

FileVersionInfo::Version FileVersionInfo::fileVersion() const {
    // Missing fixed information is no error, so versionText() shows such a block as v0.0.0.0.
    if (!block_.fixedInfo) {
        return {0, 0};
    }
    if (block_.fixedInfo->signature != fixedInfoSignature) {
        throw InvalidSignature(block_.fixedInfo->signature);
    }
    return {block_.fixedInfo->fileVersionMS, block_.fixedInfo->fileVersionLS};
}

std::optional<FileVersionInfo::Block> FileVersionInfo::programBlock() {
    return Block{FixedFileInfo{fixedInfoSignature,
                               (programVersionMajor << 16) | (programVersionMinor & 0xFFFFu),
                               (programVersionPatch << 16) | (programVersionTweak & 0xFFFFu)}};
}

FileVersionInfo::Version FileVersionInfo::programFileVersion() {
    return FileVersionInfo(programBlock()).fileVersion();
}

QString FileVersionInfo::versionText() {
    try {
        return versionText(programBlock());
    } catch (const Exception&) {
        return QCoreApplication::translate("tesseler::FileVersionInfo", "- No version information");
    }
}

QString FileVersionInfo::versionText(std::optional<Block> block) {
    try {
        // The pair is a copy, so it outlives the temporary object.
        const auto [ms, ls] = FileVersionInfo(std::move(block)).fileVersion();
        return QStringLiteral("v%1.%2.%3.%4")
            .arg(ms >> 16)
            .arg(ms & 0xFFFFu)
            .arg(ls >> 16)
            .arg(ls & 0xFFFFu);
    } catch (const Exception&) {
        return QCoreApplication::translate("tesseler::FileVersionInfo", "- No version information");
    }
}

} // namespace tesseler
