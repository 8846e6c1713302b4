// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramFindProxy.h"

#include "ArrangementModel.h"

#include <QRegularExpression>

namespace tesseler {

ProgramFindProxy::ProgramFindProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // A bank is shown when one of its programs is.
    setRecursiveFilteringEnabled(true);
}

bool ProgramFindProxy::matches(const QString& label, std::int32_t bank, std::int32_t program,
                               const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        return true;
    }
    // A slot by its numbers, so that "7:3" finds 007:003 and not 017:030.
    static const QRegularExpression slotPattern(QStringLiteral(R"(^(\d{1,3})\s*:\s*(\d{0,3})$)"));
    const QRegularExpressionMatch slot = slotPattern.match(wanted);
    if (slot.hasMatch()) {
        return slot.captured(1).toInt() == bank &&
               (slot.captured(2).isEmpty() || slot.captured(2).toInt() == program);
    }
    return label.contains(wanted, Qt::CaseInsensitive);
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
    return matches(program.data().toString(),
                   sourceParent.data(ArrangementModel::numberRole).toInt(),
                   program.data(ArrangementModel::numberRole).toInt(), text_);
}

} // namespace tesseler
