// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramFindProxy.h"

#include "ArrangementModel.h"
#include "ProgramFilter.h"

namespace tesseler {

ProgramFindProxy::ProgramFindProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // A bank is shown when one of its programs is.
    setRecursiveFilteringEnabled(true);
}

void ProgramFindProxy::setFindText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    invalidateRowsFilter();
}

int ProgramFindProxy::programCount() const {
    int programs = 0;
    for (int row = 0; row < rowCount(); ++row) {
        programs += rowCount(index(row, 0));
    }
    return programs;
}

bool ProgramFindProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (text_.trimmed().isEmpty()) {
        return true;
    }
    if (!sourceParent.isValid()) {
        return false; // a bank by its name alone would stand empty
    }
    const QModelIndex program = sourceModel()->index(sourceRow, 0, sourceParent);
    return ProgramFilter::matches(program.data().toString(),
                                  sourceParent.data(ArrangementModel::numberRole).toInt(),
                                  program.data(ArrangementModel::numberRole).toInt(), text_);
}

} // namespace tesseler
