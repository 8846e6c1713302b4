// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The translator's choice of language, the German catalogue's own consistency, and the core
// libraries' sentences through the window's translator.
#include "app/AppTranslator.h"
#include "presets/ArrangementLoadReport.h"
#include "presets/FileError.h"
#include "presets/PackageWriteOutcome.h"
#include "presets/UserPackageReplacement.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>

namespace tesseler {
namespace {

// Checks translation at three levels: which language an AppTranslator settles on, how the core's
// UserText sentences read with and without German, and whether the German catalogue itself is
// consistent. The first tests share state, the application's translations: a translator affects
// them only while it lives, so each test keeps its own in a local scope and leaves English behind.
// The last test installs nothing and reads the catalogue's XML directly, comparing every
// translation with its source.
TEST(AppTranslator, TakesTheFirstLanguageItHasAndStopsAtEnglish) {
    struct Case {
        QStringList languages;
        QString chosen;
    };
    // A region is no obstacle, so de-AT gives de. An unknown language is passed over, so fr-FR
    // then de gives de. English ends the search with an empty name, so the de after en-US is not
    // reached.
    const std::vector<Case> cases = {
        {{QStringLiteral("de-DE")}, QStringLiteral("de")},
        {{QStringLiteral("de-AT"), QStringLiteral("en")}, QStringLiteral("de")},
        {{QStringLiteral("fr-FR"), QStringLiteral("de")}, QStringLiteral("de")},
        {{QStringLiteral("en-US"), QStringLiteral("de")}, QString()},
        {{QStringLiteral("C")}, QString()},
        {{QStringLiteral("fr")}, QString()},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(QLatin1Char(':')).toStdString());
        {
            // The inner block destroys the translator before the last check, which needs the
            // English text back.
            const AppTranslator translator(c.languages);
            EXPECT_EQ(translator.language(), c.chosen);
            EXPECT_EQ(QCoreApplication::translate("MainWindow", "&Download"),
                      c.chosen.isEmpty() ? QStringLiteral("&Download")
                                         : QStringLiteral("&Übertragen"));
        }
        // Gone with the translator.
        EXPECT_EQ(QCoreApplication::translate("MainWindow", "&Download"),
                  QStringLiteral("&Download"));
    }
}

// The core's sentences, each kind: a count in both forms, nesting, and an argument that
// looks like a placeholder.
std::vector<UserText> coreSentences() {
    // Skipped lines count towards the total: 2 applied and 1 skipped read as 1 of 3. The copy
    // below adds two more skipped lines, giving 3 of 5.
    ArrangementLoadReport one;
    // The %2 belongs to the file name and must come out unchanged, even though other arguments are
    // filled in around it.
    one.file = "/tmp/my %2 file.tessel";
    one.applied = 2;
    one.notALine.add(4);
    ArrangementLoadReport many = one;
    many.noSuchSlot.add(5);
    many.noSuchSlot.add(9);
    UserPackageReplacement replacement;
    replacement.reason = UserPackageReplacement::Reason::WrongLength;
    replacement.original = "/home/u/modified.bin";
    replacement.movedTo = "/home/u/modified.bin.wrong-length";
    replacement.replaced = true;
    replacement.carriedOver = 200;
    replacement.slots = 203;
    PackageWriteOutcome outcome{PackageWriteOutcome::Status::CannotOpen, "/x/modified.bin"};
    // The German test picks these texts by index, so a new sentence belongs at the end.
    return {
        one.skippedText(), many.skippedText(), replacement.text(), outcome.text(),
        FileError("/x/a.tessel", UserText(translatable("tesseler::FileBytes", "cannot read: %1"),
                                          {UserText::plain("Permission denied")}))
            .text()};
}

// Needs no translator installed: translate() must then give exactly what english() gives.
TEST(AppTranslator, WithoutACatalogueTheCoreSentencesReadAsTheCommandPrintsThem) {
    for (const UserText& text : coreSentences()) {
        EXPECT_EQ(AppTranslator::translate(text).toStdString(), text.english());
    }
}

TEST(AppTranslator, InGermanTheCoreSentencesAreTranslatedWithTheirCountsAndArguments) {
    const AppTranslator translator({QStringLiteral("de")});
    const std::vector<UserText> texts = coreSentences();
    EXPECT_EQ(AppTranslator::translate(texts[0]),
              QStringLiteral("1 von 3 Zeilen aus /tmp/my %2 file.tessel wurde übersprungen: "
                             "1 Zeile hat nicht die Form BANK,PROGRAMM,VON_BANK,VON_PROGRAMM "
                             "(erste: Zeile 4). Die übrigen Zeilen wurden geladen."));
    EXPECT_EQ(AppTranslator::translate(texts[1]),
              QStringLiteral("3 von 5 Zeilen aus /tmp/my %2 file.tessel wurden übersprungen: "
                             "1 Zeile hat nicht die Form BANK,PROGRAMM,VON_BANK,VON_PROGRAMM "
                             "(erste: Zeile 4); 2 Zeilen nennen einen Platz, den die Belegung "
                             "nicht hat (erste: Zeile 5). Die übrigen Zeilen wurden geladen."));
    EXPECT_TRUE(AppTranslator::translate(texts[2]).contains(
        QStringLiteral("ihre Größe ist falsch. Sie wurde nach /home/u/modified.bin.wrong-length")));
    // The plain argument stays in English inside the translated sentence.
    EXPECT_EQ(AppTranslator::translate(texts[4]),
              QStringLiteral("/x/a.tessel: Lesen nicht möglich: Permission denied"));
}

// The placeholders of a text, sorted: %1 to %9 and %n.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("%[1-9n]"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        found << it.next().captured();
    }
    // A translation may reorder its placeholders, so order is dropped, but repeats are kept: using
    // %1 twice differs from using it once.
    found.sort();
    return found;
}

// Counts the single ampersands that mark a key; a doubled one stands for a literal ampersand and
// is taken off. "&Save && quit" has 3 ampersands and one pair, so 3 - 2 = 1.
int accelerators(const QString& text) {
    return static_cast<int>(text.count(QLatin1Char('&')) - 2 * text.count(QStringLiteral("&&")));
}

TEST(GermanCatalogue, EveryTranslationKeepsItsPlaceholdersAndAccelerator) {
    QFile file(QStringLiteral(TESSELER_GERMAN_TS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << TESSELER_GERMAN_TS;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    bool counted = false; // a message with a form for each number, in <numerusform>s
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Set anew for every message, so a plain message after a counted one is read as plain.
            counted = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            ++messages;
        } else if (xml.name() == QLatin1String("translation") ||
                   xml.name() == QLatin1String("numerusform")) {
            // Any type attribute fails, whatever its value. The check comes before the skip below,
            // so counted messages are covered too, and before readElementText(), which moves the
            // reader past this element's attributes.
            if (xml.attributes().hasAttribute(QLatin1String("type"))) {
                ADD_FAILURE() << "unfinished: " << source.toStdString();
            }
            // readElementText() raises an error on child elements, so the wrapper of the forms
            // must not be read as text.
            if (counted && xml.name() == QLatin1String("translation")) {
                continue; // its forms follow
            }
            const QString translation = xml.readElementText();
            SCOPED_TRACE((context + QStringLiteral(": ") + source).toStdString());
            EXPECT_FALSE(translation.isEmpty());
            // Every plural form is compared by itself, so the singular must also keep %n if the
            // source has it.
            EXPECT_EQ(placeholders(translation), placeholders(source)) << translation.toStdString();
            EXPECT_EQ(accelerators(translation), accelerators(source)) << translation.toStdString();
        }
    }
    // The loop also ends on malformed XML; this tells that from the real end of the file.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Without a single message the loop would have checked nothing and still passed.
    EXPECT_GT(messages, 0);
}

} // namespace
} // namespace tesseler
