// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "WindowFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace tesseler {
namespace {

using test::WindowFixture;

class FeedbackTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();

    QString statusText() const {
        return window->findChild<QLabel*>(QStringLiteral("statusText"))->text();
    }
    QProgressBar* bar() const {
        return window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    }
};

TEST_F(FeedbackTest, ProgressTextTruncatesAndATotalOfZeroShowsDone) {
    struct Case {
        DownloadStatus status;
        const char* text;
    };
    const Case cases[] = {
        {{917504, 0, false}, "0%"},       {{917504, 1024, false}, "0%"},
        {{917504, 9175, false}, "0%"},    {{917504, 458752, false}, "50%"},
        {{917504, 917503, false}, "99%"}, {{917504, 917504, false}, "100%"},
        {{0, 0, false}, "100%"},          {{2'000'000'000, 1'999'999'999, false}, "99%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window->setProgressRange(c.status.total);
        window->showProgress(c.status);
        EXPECT_EQ(statusText(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar()->value(), c.status.total > 0 ? c.status.current : bar()->maximum());
    }
}

TEST_F(FeedbackTest, ResultShowsCompleteOrKeepsTheLastPercentage) {
    window->setProgressRange(4096);
    window->showProgress({4096, 2048, false});
    window->showDownloadResult({4096, 4096, false}, "");
    EXPECT_EQ(statusText(), QStringLiteral("50%"));
    EXPECT_EQ(bar()->value(), 2048);

    window->showDownloadResult({4096, 4096, true}, "");
    EXPECT_EQ(statusText(), QStringLiteral("Complete"));
    EXPECT_EQ(bar()->value(), 4096);

    const auto& messages = fixture.prompts->messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].icon, UserPrompts::Icon::error);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Download did not complete successfully"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Please power off and power on your Tavrin/Olvane "
                                               "and re-download the firmware"));
    EXPECT_EQ(messages[1].icon, UserPrompts::Icon::none);
    EXPECT_EQ(messages[1].caption, QStringLiteral("Download Complete"));
}

// During a download the controls are disabled, not the window: the bar and the status stay
// legible, and what an earlier download left is cleared; closing is refused meanwhile.
TEST_F(FeedbackTest, ADownloadDisablesOnlyTheControlsAndClearsWhatTheLastOneLeft) {
    const char* controls[] = {"factoryTree", "modifiedTree", "deviceCombo", "downloadButton",
                              "resetButton", "quitButton",   "loadButton",  "saveButton",
                              "infoButton",  "filterEdit"};
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->setProgressRange(4096);
    window->showDownloadResult({4096, 4096, true}, ""); // an earlier download's "Complete"
    EXPECT_EQ(bar()->text(), QStringLiteral("100%"));
    window->findChild<QWidget*>(QStringLiteral("downloadButton"))->setEnabled(false);
    window->findChild<QWidget*>(QStringLiteral("infoButton"))->setEnabled(false);

    window->enableControls(false);
    EXPECT_TRUE(window->downloadRunning());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(bar()->isEnabled());
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("statusText"))->isEnabled());
    EXPECT_EQ(statusText(), QString());
    EXPECT_EQ(bar()->value(), bar()->minimum());
    EXPECT_FALSE(bar()->isTextVisible());
    for (const char* name : controls) {
        EXPECT_FALSE(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
    window->close();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());

    window->showProgress({4096, 1024, false});
    EXPECT_TRUE(bar()->isTextVisible());
    EXPECT_EQ(bar()->text(), QStringLiteral("25%"));
    EXPECT_EQ(statusText(), QStringLiteral("25%"));

    window->enableControls(true);
    EXPECT_FALSE(window->downloadRunning());
    for (const char* name : controls) {
        EXPECT_TRUE(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
}

// The display operations from another thread wait until the GUI thread has done them.
TEST_F(FeedbackTest, DisplayOperationsFromAWorkerThreadRunOnTheGuiThread) {
    window->show();
    std::atomic<bool> done{false};
    QString seenByWorker;
    fixture.prompts->onMessage = [&](const auto& message) {
        EXPECT_EQ(QThread::currentThread(), window->thread());
        EXPECT_FALSE(message.ownerWasReady);
    };
    std::thread worker([&] {
        window->enableControls(false);
        window->setProgressRange(10240);
        window->showProgress({10240, 5120, false});
        seenByWorker = statusText(); // the update is done before the call returns
        window->showDownloadResult({10240, 10240, true}, "");
        window->enableControls(true);
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30'000));
    worker.join();
    EXPECT_EQ(seenByWorker, QStringLiteral("50%"));
    EXPECT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_FALSE(window->downloadRunning());
}

} // namespace
} // namespace tesseler
