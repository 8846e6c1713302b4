// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

namespace tesseler {

// Thrown by FirmwareDownloader::Platform::open when the keyboard did not answer the loader
// request within the wait. Nothing was sent, but the request went out: a keyboard whose answer
// came late, or was lost on the way, waits in its loader until it is powered off and on.
class LoaderUnansweredException {};

} // namespace tesseler
