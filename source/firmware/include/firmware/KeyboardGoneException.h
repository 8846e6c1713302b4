// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

namespace tesseler {

// Thrown by FirmwareDownloader::Platform::open when a port of the keyboard is no longer the one
// it was listed and confirmed with (gone, or another device holds its place); nothing was sent.
// Carries nothing: the caller knows which keyboard it asked for.
class KeyboardGoneException {};

} // namespace tesseler
