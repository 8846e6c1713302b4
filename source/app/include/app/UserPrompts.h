// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace tesseler {

// Every question and message the window puts to the user goes through this, so that tests can
// answer in place of the user. Called on the GUI thread only.
class UserPrompts {
public:
    enum class Icon { none, information, warning, error };

    virtual ~UserPrompts() = default;

    // A message box with an OK button; returns when the user has closed it.
    virtual void message(QWidget* owner, Icon icon, const QString& caption,
                         const QString& text) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool question(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Asks with answers of its own, one button each; `safest` is the default button and what
    // closing the box (Escape) answers. The index of the answer.
    virtual int choose(QWidget* owner, Icon icon, const QString& caption, const QString& text,
                       const QStringList& answers, int safest) = 0;
    // A file dialog opening in `folder` (empty: where the system likes); an empty path when the
    // user cancels. The save dialog asks before replacing.
    virtual QString openFileName(QWidget* owner, const QString& filter,
                                 const QString& defaultSuffix, const QString& folder) = 0;
    virtual QString saveFileName(QWidget* owner, const QString& filter,
                                 const QString& defaultSuffix, const QString& folder) = 0;
    // The platform's print dialog; true when the user chose to print (the printer is set up).
    virtual bool choosePrinter(QWidget* owner, QPrinter& printer) = 0;
};

} // namespace tesseler
