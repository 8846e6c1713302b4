// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <span>

// Defined in the sources generated from the embedded files at build time.
namespace tesseler::embedded {

std::span<const unsigned char> catalogue();
std::span<const unsigned char> package();

} // namespace tesseler::embedded
