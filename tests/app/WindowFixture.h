// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "app/MainWindow.h"
#include "app/UserPrompts.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tesseler::test {

// Answers for the user: records every message and hands out prepared file names.
class RecordingPrompts : public UserPrompts {
public:
    struct Message {
        Icon icon;
        QString caption;
        QString text;
        // The owner took commands: no download of its own was running.
        bool ownerWasReady;
    };

    void message(QWidget* owner, Icon icon, const QString& caption, const QString& text) override {
        const auto* window = qobject_cast<const MainWindow*>(owner);
        messages.push_back({icon, caption, text, window == nullptr || !window->downloadRunning()});
        if (onMessage) {
            onMessage(messages.back());
        }
    }
    bool question(QWidget*, const QString& caption, const QString& text) override {
        questions.push_back(caption + QStringLiteral(": ") + text);
        return answerYes;
    }
    // Answers with the next of choiceAnswers, or as closing the box would.
    int choose(QWidget*, Icon icon, const QString& caption, const QString& text,
               const QStringList& answers, int safest) override {
        choices.push_back({icon, caption, text, answers});
        if (choiceAnswers.empty()) {
            return safest;
        }
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }
    QString openFileName(QWidget*, const QString& filter, const QString& suffix,
                         const QString& folder) override {
        return nextFile(filter, suffix, folder);
    }
    QString saveFileName(QWidget*, const QString& filter, const QString& suffix,
                         const QString& folder) override {
        return nextFile(filter, suffix, folder);
    }
    // Prints to printToFile as a PDF, as a print-to-file printer does; an empty name cancels.
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        if (printToFile.isEmpty()) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printToFile);
        return true;
    }

    struct Choice {
        Icon icon;
        QString caption;
        QString text;
        QStringList answers;
    };

    std::vector<Message> messages;
    std::vector<QString> questions;
    std::vector<Choice> choices;
    std::deque<int> choiceAnswers;
    std::deque<QString> fileAnswers;        // an empty entry cancels the dialog
    std::vector<QString> fileDialogs;       // "filter|suffix" of each dialog shown
    std::vector<QString> fileDialogFolders; // the folder each dialog opened in
    bool answerYes = false;
    QString printToFile;
    int printDialogs = 0;
    std::function<void(const Message&)> onMessage;

private:
    QString nextFile(const QString& filter, const QString& suffix, const QString& folder) {
        fileDialogs.push_back(filter + QLatin1Char('|') + suffix);
        fileDialogFolders.push_back(folder);
        if (fileAnswers.empty()) {
            return {};
        }
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

// A download platform that finds no keyboard and opens nothing.
class NoKeyboardPlatform : public FirmwareDownloader::Platform {
public:
    std::vector<DownloadDevice> enumerateDevices() override { return {}; }
    bool open(const DownloadDevice&) override { return false; }
    void close() override {}
    void expectReply() override {}
    bool send(const std::vector<std::uint8_t>&) override { return false; }
    std::vector<std::uint8_t> receiveReply() override { return {}; }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds) override {
        return std::nullopt;
    }
    bool confirm(const DownloadDevice&) override { return true; }
};

// The letter after the single '&' of a text; none for a text without one.
inline QChar mnemonic(const QString& text) {
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at + 1 < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 2)) {
        if (text[at + 1] != QLatin1Char('&')) {
            return text[at + 1].toLower();
        }
    }
    return {};
}

// Entries without a letter and letters shared, each as "letter: first / second": within each
// menu, and among the window's own Alt letters (the menu bar's titles, the buttons, the labels).
inline QStringList mnemonicClashes(const MainWindow& window) {
    QStringList clashes;
    auto check = [&](const QStringList& texts) {
        QMap<QChar, QString> seen;
        for (const QString& text : texts) {
            const QChar letter = mnemonic(text);
            if (letter.isNull()) {
                clashes << QStringLiteral("none: ") + text;
            } else if (seen.contains(letter)) {
                clashes << QString(letter) + QStringLiteral(": ") + seen[letter] +
                               QStringLiteral(" / ") + text;
            } else {
                seen.insert(letter, text);
            }
        }
    };
    QStringList windowLetters;
    for (const QAction* title : window.menuBar()->actions()) {
        windowLetters << title->text();
        QStringList entries;
        for (const QAction* entry : title->menu()->actions()) {
            if (!entry->isSeparator()) {
                entries << entry->text();
            }
        }
        check(entries);
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        windowLetters << button->text();
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            windowLetters << label->text();
        }
    }
    check(windowLetters);
    return clashes;
}

// A temporary user folder, settings of its own (never the user's), and the prompts of one window.
struct WindowFixture {
    QTemporaryDir folder;
    QTemporaryDir settingsFolder;
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();

    std::filesystem::path settingsFile() const {
        return std::filesystem::path(settingsFolder.path().toStdString()) / "preset-tesseler.ini";
    }

    std::filesystem::path userFolder() const {
        return std::filesystem::path(folder.path().toStdString());
    }
    std::filesystem::path userPackage() const { return userFolder() / "modified.bin"; }

    // `watchDevices`: whether the MIDI system's news of devices reach the window; only the tests
    // on the MIDI platform want them.
    std::unique_ptr<MainWindow>
    makeWindow(std::unique_ptr<FirmwareDownloader::Platform> platform = nullptr,
               bool watchDevices = false) {
        MainWindow::Options options;
        options.userFolder = userFolder();
        options.watchDevices = watchDevices;
        options.platform = platform ? std::move(platform) : std::make_unique<NoKeyboardPlatform>();
        options.prompts = prompts;
        options.settingsFile = settingsFile();
        return std::make_unique<MainWindow>(std::move(options));
    }
};

} // namespace tesseler::test
