// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <vector>

namespace tesseler::test {

// Bytes of a "PKG~" package: header with `base` and `reserved` in bytes 8..15, then `image`.
std::vector<std::uint8_t> packageBytes(std::uint32_t base, const std::vector<std::uint8_t>& image,
                                       std::uint64_t reserved = 0);

// A deterministic image of `blocks` 1024-byte blocks whose bytes differ from block to block.
std::vector<std::uint8_t> sampleImage(std::size_t blocks, std::uint32_t seed = 1);

} // namespace tesseler::test
