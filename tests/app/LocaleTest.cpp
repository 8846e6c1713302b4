// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window as the user's environment chooses its language: CTest runs the German cases with
// LANGUAGE=de and LANG=de_DE.UTF-8, the English ones with LANGUAGE=en and LANG=C, each through the
// translator the program makes at start-up.
#include "AboutDialog.h"
#include "DeviceInfoDialog.h"
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "LargeFont.h"
#include "WindowFixture.h"
#include "app/AppTranslator.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace tesseler {
namespace {

using test::expectTextsWhole;
using test::showAtSmallestSize;

QString textOf(const QWidget& window, const char* name) {
    if (const auto* button = window.findChild<QAbstractButton*>(QLatin1String(name))) {
        return button->text();
    }
    if (const auto* label = window.findChild<QLabel*>(QLatin1String(name))) {
        return label->text();
    }
    return QStringLiteral("(no %1)").arg(QLatin1String(name));
}

QString pressedDownloadCaption(test::WindowFixture& fixture, MainWindow& window) {
    window.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    return fixture.prompts->messages.empty() ? QString() : fixture.prompts->messages.back().caption;
}

TEST(German, TheWindowItsMessagesAndQtsButtonsSpeakGerman) {
    const AppTranslator translator;
    ASSERT_EQ(translator.language(), QStringLiteral("de"));
    test::WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_EQ(textOf(*window, "downloadButton"), QStringLiteral("&Übertragen"));
    EXPECT_EQ(textOf(*window, "quitButton"), QStringLiteral("B&eenden"));
    EXPECT_EQ(textOf(*window, "resetButton"), QStringLiteral("&Zurücksetzen"));
    EXPECT_EQ(textOf(*window, "factoryLabel"), QStringLiteral("Werksbelegung"));
    // The caption is the program's name in every language.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Norvale Program Tesseler v")))
        << window->windowTitle().toStdString();
    EXPECT_EQ(pressedDownloadCaption(fixture, *window),
              QStringLiteral("Kein Ziel für die Übertragung"));
    // Qt's standard buttons come from Qt's own catalogue.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
}

// The engine's reasons reach the translator: a keyboard that answers a frame twice fails the
// download with the reason in German, the keyboard named after "Keyboard:".
TEST(German, ADownloadFailureGivesTheEnginesReasonInGerman) {
    const AppTranslator translator;
    ASSERT_EQ(translator.language(), QStringLiteral("de"));
    test::WindowFixture fixture;
    test::FakeKeyboard keyboard;
    keyboard.replyCopies = 2;
    // The download locks are the user's on the whole machine: a name of this run's own.
    keyboard.devices = {DownloadDevice{
        2, 0, 0, "Fake Olvane " + std::to_string(QCoreApplication::applicationPid()), false}};
    auto window = fixture.makeWindow(std::make_unique<test::FakePlatform>(keyboard));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("downloadButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, 60'000));
    ASSERT_FALSE(fixture.prompts->messages.empty());
    const QString text = fixture.prompts->messages.back().text;
    EXPECT_TRUE(text.contains(QStringLiteral("das Keyboard hat zweimal geantwortet")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Keyboard: Fake Olvane"))) << text.toStdString();
}

TEST(German, NoTwoEntriesOfAMenuShareALetter) {
    const AppTranslator translator;
    test::WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_EQ(test::mnemonicClashes(*window), QStringList());
}

TEST(German, TheDialogsKeepTheirGermanTextsWholeAtALargeFont) {
    const AppTranslator translator;
    const test::LargeFont large;
    {
        SCOPED_TRACE("main window");
        test::WindowFixture fixture;
        auto window = fixture.makeWindow();
        ASSERT_NO_FATAL_FAILURE(showAtSmallestSize(*window));
        expectTextsWhole(*window);
    }
    {
        SCOPED_TRACE("About box");
        AboutDialog about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Über Norvale Program Tesseler"));
        ASSERT_NO_FATAL_FAILURE(showAtSmallestSize(about));
        expectTextsWhole(about);
    }
    {
        SCOPED_TRACE("device report");
        DeviceInfoDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Geräteinformationen"));
        ASSERT_NO_FATAL_FAILURE(showAtSmallestSize(dialog));
        expectTextsWhole(dialog);
    }
}

TEST(English, TheWindowStaysEnglish) {
    const AppTranslator translator;
    EXPECT_EQ(translator.language(), QString());
    test::WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_EQ(textOf(*window, "downloadButton"), QStringLiteral("&Download"));
    EXPECT_EQ(textOf(*window, "factoryLabel"), QStringLiteral("Factory"));
    EXPECT_EQ(pressedDownloadCaption(fixture, *window), QStringLiteral("No download destination"));
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
}

} // namespace
} // namespace tesseler
