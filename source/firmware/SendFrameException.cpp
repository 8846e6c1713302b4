// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SendFrameException.h"

#include "firmware/KeyboardSettings.h"

namespace tesseler {

// Turns the status byte of a refused frame into a short text by matching it against the
// KeyboardSettings codes. The texts are string literals, so the pointer stays valid after the
// exception is gone and nothing here can throw.
const char* SendFrameException::what() const noexcept {
    switch (code_) {
    case KeyboardSettings::errCrc:
        return "ERR_CRC";
    case KeyboardSettings::errCode:
        return "ERR_CODE";
    case KeyboardSettings::errLen:
        return "ERR_LEN";
    case KeyboardSettings::errEof:
        return "ERR_EOF";
    case KeyboardSettings::errVerify:
        return "ERR_VERIFY";
    case KeyboardSettings::errErase:
        return "ERR_ERASE";
    case KeyboardSettings::errReset:
        return "ERR_RESET";
    default:
        return "Other: ";
    }
}

} // namespace tesseler
