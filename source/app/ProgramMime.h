// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/PresetEntry.h"

#include <QString>
#include <memory>
#include <optional>

class QMimeData;

namespace tesseler {

// A program as it travels in a drag or the clipboard: its slot and program data (bank, program,
// offset, size: four 32-bit numbers in QDataStream's order) under a type of its own, and its
// label as plain text for whatever else the user pastes into.
class ProgramMime {
public:
    static constexpr const char* type = "application/x-tesseler-program";

    static std::unique_ptr<QMimeData> encode(const PresetEntry& entry, const QString& label);
    // The program `data` carries; none when it carries no program or bytes of another length.
    static std::optional<PresetEntry> decode(const QMimeData* data);
};

} // namespace tesseler
