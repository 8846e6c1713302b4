// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "app/AppTranslator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <string>
#include <vector>

namespace tesseler {

namespace {

// Where the build puts the program's catalogues among its resources.
constexpr auto catalogueFolder = QLatin1String(":/i18n");

bool isSourceLanguage(const QString& language) {
    return language == QLatin1String("C") || language == QLatin1String("POSIX") ||
           language == QLatin1String("en") || language.startsWith(QLatin1String("en_"));
}

} // namespace

AppTranslator::AppTranslator(const QStringList& languages) {
    for (QString language : languages) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (isSourceLanguage(language)) {
            return; // English is preferred to anything after it
        }
        // "de_AT" finds preset-tesseler_de when there is no catalogue for Austria.
        if (own_.load(QStringLiteral("preset-tesseler_") + language, catalogueFolder)) {
            language_ = own_.language();
            ownInstalled_ = QCoreApplication::installTranslator(&own_);
            // Qt's own texts (the standard buttons, the file and print dialogs), where installed.
            if (qt_.load(QStringLiteral("qtbase_") + language,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                qtInstalled_ = QCoreApplication::installTranslator(&qt_);
            }
            return;
        }
    }
}

AppTranslator::~AppTranslator() {
    if (qtInstalled_) {
        QCoreApplication::removeTranslator(&qt_);
    }
    if (ownInstalled_) {
        QCoreApplication::removeTranslator(&own_);
    }
}

QStringList AppTranslator::userLanguages() {
    return QLocale::system().uiLanguages();
}

QString AppTranslator::translate(const UserText& text) {
    if (text.isPlain()) {
        return QString::fromStdString(text.english());
    }
    std::vector<std::string> arguments;
    for (const UserText& argument : text.arguments()) {
        arguments.push_back(translate(argument).toStdString());
    }
    const UserText::Source& source = text.source();
    QString pattern;
    if (const auto count = text.count()) {
        const int n = static_cast<int>(*count);
        pattern = QCoreApplication::translate(source.context, source.text, source.singular, n);
        // Without a catalogue Qt hands back the plural with %n put in; English has a singular.
        if (pattern ==
            QString::fromUtf8(source.text).replace(QLatin1String("%n"), QString::number(n))) {
            pattern = QString::fromStdString(
                UserText::fill(n == 1 && source.singular ? source.singular : source.text, {}, n));
        }
    } else {
        pattern = QCoreApplication::translate(source.context, source.text);
    }
    return QString::fromStdString(UserText::fill(pattern.toStdString(), arguments));
}

} // namespace tesseler
