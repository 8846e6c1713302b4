// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>

namespace tesseler {

// An arrangement tree narrowed to the programs a find text names: a part of the label in any case
// ("piano", "007:0"), or a slot written BANK:PROGRAM ("7:3" finds 007:003, "128:" a whole bank).
// A bank stays as the parent of what is found, and goes when nothing in it is; an empty text
// shows everything.
//
// Threads: GUI thread only.
class ProgramFindProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ProgramFindProxy(QObject* parent = nullptr);

    // Whether a program node's label matches the text (an empty text matches everything).
    static bool matches(const QString& label, std::int32_t bank, std::int32_t program,
                        const QString& text);

    void setFindText(const QString& text);
    const QString& findText() const { return text_; }
    // The program nodes the text leaves.
    int programCount() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
};

} // namespace tesseler
