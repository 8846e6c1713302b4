// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementChange.h"

namespace tesseler {

// Undo and redo both put a stored arrangement in place through apply_; done_ starts true so that
// the redo QUndoStack::push calls is skipped, and later ones apply after_.
ArrangementChange::ArrangementChange(const QString& text, Presets before, Presets after,
                                     Apply apply)
    : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)),
      apply_(std::move(apply)) {}

void ArrangementChange::undo() {
    apply_(before_);
    done_ = false;
}

void ArrangementChange::redo() {
    if (!done_) {
        apply_(after_);
    }
    done_ = false;
}

} // namespace tesseler
