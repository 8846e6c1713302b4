// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "presets/Presets.h"

#include <QUndoCommand>
#include <functional>

namespace tesseler {

// One change of the user's arrangement that can be undone: a drop, a Reset, a Load, or taking
// the arrangement on disk. It keeps the whole arrangement before and after (a few kilobytes),
// so undoing never depends on what happened in between.
//
// Threads: GUI thread only, like the undo stack that owns it.
class ArrangementChange : public QUndoCommand {
public:
    // Puts an arrangement in place: into the store, and onto the Modified tree.
    using Apply = std::function<void(const Presets&)>;

    // The change has already been made, so the stack's first redo does nothing.
    ArrangementChange(const QString& text, Presets before, Presets after, Apply apply);

    void undo() override;
    void redo() override;

private:
    Presets before_;
    Presets after_;
    Apply apply_;
    bool done_ = true;
};

} // namespace tesseler
