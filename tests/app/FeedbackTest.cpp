// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloadFeedback.h"
#include "FakePlatform.h"
#include "FileContents.h"
#include "WindowFixture.h"
#include "presets/PresetStore.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>

namespace tesseler {
namespace {

using test::FakeKeyboard;
using test::RecordingPrompts;
using test::WindowFixture;

// The download's display on controls of its own.
class FeedbackTest : public ::testing::Test {
protected:
    QWidget window;
    QProgressBar* bar = new QProgressBar(&window);
    QLabel* statusText = new QLabel(&window);
    QStatusBar* statusBar = new QStatusBar(&window);
    QPushButton* download = new QPushButton(&window);
    QPushButton* info = new QPushButton(&window);
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    DownloadFeedback feedback{window, {bar, statusText, statusBar, {download, info}}, prompts};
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
        feedback.showStarted(c.status.total);
        EXPECT_EQ(statusText->text(),
                  c.status.total > 0 ? QStringLiteral("0%") : QStringLiteral("100%"));
        feedback.showProgress(c.status);
        EXPECT_EQ(statusText->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar->value(), c.status.total > 0 ? c.status.current : bar->maximum());
    }
}

TEST_F(FeedbackTest, ResultShowsCompleteOrKeepsTheLastPercentage) {
    feedback.setKeyboard(QStringLiteral("Bench Keys"));
    feedback.showStarted(4096);
    feedback.showProgress({4096, 2048, false});
    feedback.showDownloadResult({4096, 4096, false}, QStringLiteral("Frame 3 of 4: No reply."));
    EXPECT_EQ(statusText->text(), QStringLiteral("50%"));
    EXPECT_EQ(bar->value(), 2048);
    EXPECT_EQ(statusBar->currentMessage(),
              QStringLiteral("Download did not complete successfully: Frame 3 of 4: No reply. "
                             "\u2014 Bench Keys"));

    feedback.showDownloadResult({4096, 4096, true}, QString());
    EXPECT_EQ(statusText->text(), QStringLiteral("Complete"));
    EXPECT_EQ(bar->value(), 4096);
    EXPECT_EQ(statusBar->currentMessage(), QStringLiteral("Download to Bench Keys complete"));

    const auto& messages = prompts->messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].icon, UserPrompts::Icon::error);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Download did not complete successfully"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Please power off and power on your Tavrin/Olvane "
                                               "and re-download the firmware\n\nFrame 3 of 4: "
                                               "No reply."));
    EXPECT_EQ(messages[1].icon, UserPrompts::Icon::none);
    EXPECT_EQ(messages[1].caption, QStringLiteral("Download Complete"));
}

// The working controls go, not the bar and the status, which also lose what the last download
// left; coming back, every control is enabled, whatever it was before.
TEST_F(FeedbackTest, ADownloadDisablesOnlyTheControlsAndClearsWhatTheLastOneLeft) {
    feedback.setKeyboard(QStringLiteral("Olvane"));
    feedback.showStarted(4096);
    feedback.showDownloadResult({4096, 4096, true}, QString()); // an earlier download's "Complete"
    info->setEnabled(false);

    feedback.enableControls(false);
    EXPECT_TRUE(feedback.downloadRunning());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(info->isEnabled());
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(statusText->isEnabled());
    EXPECT_EQ(statusText->text(), QString());
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(statusBar->currentMessage(),
              QStringLiteral("Sending to Olvane \u2014 do not switch it off"));

    feedback.showProgress({4096, 1024, false});
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("25%"));

    feedback.enableControls(true);
    EXPECT_FALSE(feedback.downloadRunning());
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(info->isEnabled());
}

// The fake keyboard, telling the test once the engine has closed the ports: by then every frame
// has been sent and answered.
class PortsClosedPlatform final : public FirmwareDownloader::Platform {
public:
    PortsClosedPlatform(FakeKeyboard& keyboard, std::promise<void>& closed)
        : inner_(keyboard), closed_(closed) {}

    std::vector<DownloadDevice> enumerateDevices() override { return inner_.enumerateDevices(); }
    bool open(const DownloadDevice& device) override { return inner_.open(device); }
    void close() override {
        inner_.close();
        if (!told_) {
            told_ = true;
            closed_.set_value();
        }
    }
    void expectReply() override { inner_.expectReply(); }
    bool send(const std::vector<std::uint8_t>& message) override { return inner_.send(message); }
    std::vector<std::uint8_t> receiveReply() override { return inner_.receiveReply(); }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds wait) override {
        return inner_.unexpectedReply(wait);
    }
    bool confirm(const DownloadDevice& device) override { return inner_.confirm(device); }

private:
    test::FakePlatform inner_;
    std::promise<void>& closed_;
    bool told_ = false;
};

// The window paints nothing while the keyboard takes the whole image: progress never waits for
// the GUI thread, and what was handed over meanwhile shows as its newest value. The window still
// ends on the final state, with the controls disabled until the closing message is gone.
TEST(WindowFeedback, ProgressNeverHoldsUpTheDownloadAndTheWindowEndsOnItsLastState) {
    WindowFixture fixture;
    FakeKeyboard keyboard;
    // The download locks are the user's on the whole machine: a name of this run's own.
    keyboard.devices = {DownloadDevice{
        2, 0, 0, "Fake Olvane " + std::to_string(QCoreApplication::applicationPid()), false}};
    std::promise<void> closed;
    auto window = fixture.makeWindow(std::make_unique<PortsClosedPlatform>(keyboard, closed));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* downloadButton = window->findChild<QPushButton*>(QStringLiteral("downloadButton"));
    bool closable = true;
    QString barAtTheMessage;
    fixture.prompts->onMessage = [&](const auto&) {
        // The worker waits in this message: the window must refuse to close.
        window->close();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        closable = !window->isVisible() || downloadButton->isEnabled();
        barAtTheMessage = bar->text();
    };

    QTest::mouseClick(downloadButton, Qt::LeftButton); // may show the first frames' progress
    ASSERT_TRUE(window->downloadRunning());
    std::vector<int> barValues; // painted after the GUI thread was held up
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { barValues.push_back(value); });
    // Held up here, the GUI thread runs nothing: a progress that waited for it would stop the
    // download at its first frame.
    ASSERT_EQ(closed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, 60'000));

    const int total = 917504;
    ASSERT_FALSE(barValues.empty());
    EXPECT_EQ(barValues.back(), total);
    EXPECT_LE(barValues.size(), 2u) << "896 frames' progress, painted one by one";
    EXPECT_EQ(bar->maximum(), total);
    EXPECT_EQ(barAtTheMessage, QStringLiteral("100%"));
    EXPECT_FALSE(closable);
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages[0].caption, QStringLiteral("Download Complete"));
    EXPECT_FALSE(fixture.prompts->messages[0].ownerWasReady);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusText"))->text(),
              QStringLiteral("Complete"));
    EXPECT_TRUE(downloadButton->isEnabled());
    EXPECT_TRUE(window->isVisible());
    const auto package = test::fileBytes(fixture.userPackage());
    EXPECT_EQ(keyboard.acceptedData,
              std::vector<std::uint8_t>(package.begin() + 16, package.end()));
}

} // namespace
} // namespace tesseler
