// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

namespace tesseler {

// Thrown by FirmwareDownloader::Platform::open when the keyboard must be powered off and on
// before its loader will start. Carries nothing.
class ProductResetException {};

} // namespace tesseler
