// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/UserPrompts.h"

namespace tesseler {

// The real message boxes and file dialogs. GUI thread only.
class DialogPrompts : public UserPrompts {
public:
    void message(QWidget* owner, Icon icon, const QString& caption, const QString& text) override;
    bool question(QWidget* owner, const QString& caption, const QString& text) override;
    int choose(QWidget* owner, Icon icon, const QString& caption, const QString& text,
               const QStringList& answers, int safest) override;
    QString openFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QString saveFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    bool choosePrinter(QWidget* owner, QPrinter& printer) override;
};

} // namespace tesseler
