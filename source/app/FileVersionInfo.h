// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace tesseler {

// The version of a program file. Here the version block is the one the build fixed (from the
// project version); a block may be missing or damaged, and the exceptions say which.
// Used on one thread at a time; no shared state.
class FileVersionInfo {
public:
    static constexpr std::uint32_t fixedInfoSignature = 0xFEEF04BD;

    // Fixed information of a version block: signature, then the version's high and low words.
    struct FixedFileInfo {
        std::uint32_t signature = fixedInfoSignature;
        std::uint32_t fileVersionMS = 0;
        std::uint32_t fileVersionLS = 0;
    };
    // A version block; it may carry no fixed information.
    struct Block {
        std::optional<FixedFileInfo> fixedInfo;
    };

    class Exception : public std::exception {};
    class NoVersionInfo : public Exception {};
    class InvalidSignature : public Exception {
    public:
        explicit InvalidSignature(std::uint32_t found) : signature(found) {}
        std::uint32_t signature;
    };

    using Version = std::pair<std::uint32_t, std::uint32_t>;

    // Throws NoVersionInfo when there is no block.
    explicit FileVersionInfo(std::optional<Block> block);

    // (0, 0) when the block has no fixed information; throws InvalidSignature.
    Version fileVersion() const;

    // The block of this program, fixed at build time.
    static std::optional<Block> programBlock();
    static Version programFileVersion();

    // "v1.2.3.4", or "- No version information" when the block cannot be read; never throws a
    // FileVersionInfo::Exception.
    static QString versionText();
    static QString versionText(std::optional<Block> block);

private:
    Block block_;
};

} // namespace tesseler
