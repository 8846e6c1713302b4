// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "text/UserText.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

namespace tesseler {

// Puts the window in the user's language: the program's own catalogue (built into it) and Qt's
// for its standard buttons and dialogs, chosen by the user's languages in order of preference.
// English, the language of the source texts, needs no catalogue: a preference for it before any
// language we have keeps the window English.
//
// Threads: made and destroyed on the GUI thread, after the QApplication; the catalogues are
// the application's while it lives.
class AppTranslator {
public:
    explicit AppTranslator(const QStringList& languages = userLanguages());
    ~AppTranslator();
    AppTranslator(const AppTranslator&) = delete;
    AppTranslator& operator=(const AppTranslator&) = delete;

    // The language whose catalogue is in use ("de"); empty for the source texts.
    const QString& language() const { return language_; }

    // The user's languages from the environment (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
    static QStringList userLanguages();

    // A core library's sentence through the translator, its arguments put in.
    static QString translate(const UserText& text);

private:
    QTranslator own_;
    QTranslator qt_;
    QString language_;
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
};

} // namespace tesseler
