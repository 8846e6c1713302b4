// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window's Download when another writer changed the user package file under unsaved changes:
// the window asks which arrangement to keep before it writes anything, and sends what the user
// kept. On the fake keyboard.
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "FileContents.h"
#include "TreeRows.h"
#include "WindowFixture.h"
#include "presets/PresetStore.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::fileBytes;
using test::WindowFixture;
using Bytes = std::vector<std::uint8_t>;

// Records, with each question, what the user package file held while it was asked.
class FileWatchingPrompts : public test::RecordingPrompts {
public:
    explicit FileWatchingPrompts(std::filesystem::path file) : file_(std::move(file)) {}

    int choose(QWidget* owner, Icon icon, const QString& caption, const QString& text,
               const QStringList& answers, int safest) override {
        fileWhenAsked.push_back(fileBytes(file_));
        return RecordingPrompts::choose(owner, icon, caption, text, answers, safest);
    }

    std::vector<Bytes> fileWhenAsked;

private:
    std::filesystem::path file_;
};

// Drags the Factory program at (bankRow, programRow) onto the Modified row at targetRow.
template <typename Window> void drop(Window& window, int bankRow, int programRow, int targetRow) {
    test::dropFactoryProgram(window.factoryTree(), window.modifiedTree(), bankRow, programRow,
                             targetRow);
}

Bytes imageOf(const Bytes& package) {
    return {package.begin() + 16, package.end()};
}

TEST(DownloadAfterDiskChange, TheWindowAsksBeforeItWritesAndSendsWhatTheUserKept) {
    struct Case {
        const char* answer;
        int choice; // 0 keep this window's, 1 take the one on disk, 2 Cancel
        bool sent;
        bool windowsInFile; // else the other writer's stays
    };
    const Case cases[] = {
        {"keep this window's", 0, true, true},
        {"take the one on disk", 1, true, false},
        {"cancel", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WindowFixture fixture;
        auto prompts = std::make_shared<FileWatchingPrompts>(fixture.userPackage());
        prompts->choiceAnswers = {c.choice};
        fixture.prompts = prompts;
        test::FakeKeyboard keyboard;
        // The download locks are the user's on the whole machine: a name of this run's own.
        keyboard.devices = {DownloadDevice{
            2, 0, 0, "Fake Olvane " + std::to_string(QCoreApplication::applicationPid()), false}};
        auto window = fixture.makeWindow(std::make_unique<test::FakePlatform>(keyboard));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        drop(*window, 0, 1, 3); // unsaved: 7:3 plays the factory's 7:1
        ASSERT_TRUE(window->hasUnsavedChanges());
        {
            PresetStore other(fixture.userFolder()); // what `tesseler assign 7:4 0:5` does
            const PresetEntry from = PresetStore::findBySlot(other.factory(), 0, 5);
            PresetStore::assignSlot(other.modified(), 7, 4, from.offset, from.size);
            ASSERT_TRUE(other.writeUserPackage().written());
        }
        const Bytes others = fileBytes(fixture.userPackage());

        QTest::mouseClick(
            window->template findChild<QPushButton*>(QStringLiteral("downloadButton")),
            Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, 60'000));

        ASSERT_EQ(prompts->choices.size(), 1u);
        EXPECT_EQ(prompts->choices.front().caption, QStringLiteral("Arrangement changed on disk"));
        ASSERT_EQ(prompts->fileWhenAsked.size(), 1u);
        EXPECT_TRUE(prompts->fileWhenAsked.front() == others) << "nothing written before";

        const Bytes after = fileBytes(fixture.userPackage());
        EXPECT_EQ(after == others, !c.windowsInFile);
        const PresetStore onDisk(fixture.userFolder());
        const auto offsetAt = [&](std::int32_t program) {
            return PresetStore::findBySlot(onDisk.modified(), 7, program).offset;
        };
        EXPECT_EQ(offsetAt(3) == PresetStore::findBySlot(onDisk.factory(), 7, 1).offset,
                  c.windowsInFile);
        if (c.sent) {
            EXPECT_TRUE(keyboard.acceptedData == imageOf(after)) << "the file as settled is sent";
        } else {
            EXPECT_EQ(keyboard.count(test::FakeKeyboard::Kind::Open), 0u);
        }
    }
}

} // namespace
} // namespace tesseler
