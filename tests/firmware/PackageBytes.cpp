// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PackageBytes.h"

namespace tesseler::test {

std::vector<std::uint8_t> packageBytes(std::uint32_t base, const std::vector<std::uint8_t>& image,
                                       std::uint64_t reserved) {
    std::vector<std::uint8_t> bytes{'P', 'K', 'G', '~'};
    // Low byte first: base 0x07F20000 becomes 00 00 F2 07.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(base >> (8 * i)));
    // These eight bytes complete the 16-byte header; the image starts right behind them.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(reserved >> (8 * i)));
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

std::vector<std::uint8_t> sampleImage(std::size_t blocks, std::uint32_t seed) {
    std::vector<std::uint8_t> image(blocks * 1024);
    std::uint32_t state = seed;
    for (auto& b : image) {
        // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same image everywhere.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

} // namespace tesseler::test
