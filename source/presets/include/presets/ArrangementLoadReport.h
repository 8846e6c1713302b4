// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace tesseler {

// What loading an arrangement file made of its lines. A line counts when it gave a slot a
// program; blank lines are not counted at all.
struct ArrangementLoadReport {
    // Why a line was skipped, with how many and the first such line (numbered from 1).
    struct Skipped {
        std::size_t count = 0;
        std::size_t firstLine = 0;

        void add(std::size_t line) {
            if (count++ == 0) {
                firstLine = line;
            }
        }
    };

    std::filesystem::path file;
    std::size_t applied = 0;
    Skipped notALine;         // not "bank,program,fromBank,fromProgram"
    Skipped noSuchSlot;       // the arrangement has no slot bank:program
    Skipped noFactoryProgram; // no factory program answers at fromBank:fromProgram

    std::size_t skipped() const {
        return notALine.count + noSuchSlot.count + noFactoryProgram.count;
    }
    // How many lines were skipped and why, in a sentence or two; empty when none was.
    std::string describeSkipped() const;
    UserText skippedText() const;
};

} // namespace tesseler
