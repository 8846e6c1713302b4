// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The device list as keyboards come and go, on a platform whose keyboards the test sets.
#include "DownloadStart.h"
#include "FileSizeLimit.h"
#include "WindowFixture.h"
#include "app/DownloadPlatform.h"
#include "firmware/KeyboardLock.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace tesseler {
namespace {

using test::NoKeyboardPlatform;
using test::WindowFixture;

// What the platform finds, set by the test; a discovery can be held until the test lets it go.
struct Keyboards {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DownloadDevice> devices;
    int discoveries = 0;
    int confirmations = 0;
    bool held = false;

    void set(std::vector<DownloadDevice> now) {
        const std::lock_guard lock{mutex};
        devices = std::move(now);
    }
    void hold(bool on) {
        {
            const std::lock_guard lock{mutex};
            held = on;
        }
        changed.notify_all();
    }
    int discoveriesSoFar() {
        const std::lock_guard lock{mutex};
        return discoveries;
    }
};

class ScriptedPlatform final : public NoKeyboardPlatform {
public:
    explicit ScriptedPlatform(std::shared_ptr<Keyboards> keyboards)
        : keyboards_(std::move(keyboards)) {}

    std::vector<DownloadDevice> enumerateDevices() override {
        std::unique_lock lock{keyboards_->mutex};
        ++keyboards_->discoveries;
        keyboards_->changed.wait(lock, [&] { return !keyboards_->held; });
        return keyboards_->devices;
    }
    bool confirm(const DownloadDevice&) override {
        const std::lock_guard lock{keyboards_->mutex};
        ++keyboards_->confirmations;
        return false;
    }

private:
    std::shared_ptr<Keyboards> keyboards_;
};

DownloadDevice keyboard(const char* name, std::int32_t port) {
    return DownloadDevice{2, port, port, name, false};
}

class DeviceListTest : public testing::Test {
protected:
    void SetUp() override {
        keyboards->set({keyboard("Alpha", 0), keyboard("Bravo", 1)});
        window = fixture.makeWindow(std::make_unique<ScriptedPlatform>(keyboards));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { keyboards->hold(false); }

    QComboBox* combo() const {
        return window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
    }
    QStringList listed() const {
        QStringList names;
        for (int i = 0; i < combo()->count(); ++i)
            names << combo()->itemText(i);
        return names;
    }
    // Until the list reads `names` (after "<None>"); bounded, as a discovery runs on a thread.
    bool listBecomes(const QStringList& names) const {
        const QStringList expected = QStringList{QStringLiteral("<None>")} + names;
        return QTest::qWaitFor([&] { return listed() == expected && !window->rescanRunning(); },
                               20'000);
    }
    void rescan() { QTest::keyClick(window.get(), Qt::Key_F5); }

    std::shared_ptr<Keyboards> keyboards = std::make_shared<Keyboards>();
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DeviceListTest, TheListFollowsUsbNewsAndRescanAndKeepsTheChoiceWhileItIsThere) {
    ASSERT_EQ(listed(), (QStringList{QStringLiteral("<None>"), QStringLiteral("Alpha"),
                                     QStringLiteral("Bravo")}));
    combo()->setCurrentIndex(2); // the user's choice: Bravo

    // A keyboard plugged in: Alpha went, Charlie came, and the ports count anew.
    keyboards->set({keyboard("Charlie", 0), keyboard("Bravo", 1)});
    ASSERT_NE(window->detector(), nullptr);
    window->detector()->onDeviceEvent({"add", "usb_device", "3a7f/101/100"});
    ASSERT_TRUE(listBecomes({QStringLiteral("Charlie"), QStringLiteral("Bravo")}));
    EXPECT_EQ(combo()->currentText(), QStringLiteral("Bravo"));
    EXPECT_EQ(window->downloader().devices().at(1).name, "Bravo");

    // The chosen one went: nothing is chosen, rather than another keyboard behind the user's back.
    keyboards->set({keyboard("Charlie", 0)});
    rescan();
    ASSERT_TRUE(listBecomes({QStringLiteral("Charlie")}));
    EXPECT_EQ(combo()->currentIndex(), 0);

    // From an empty list the first keyboard found is chosen, as at start.
    keyboards->set({});
    rescan();
    ASSERT_TRUE(listBecomes({}));
    keyboards->set({keyboard("Delta", 3)});
    window->detector()->onDeviceEvent({"remove", "usb_device", "3a7f/202/100"});
    ASSERT_TRUE(listBecomes({QStringLiteral("Delta")}));
    EXPECT_EQ(combo()->currentText(), QStringLiteral("Delta"));
    EXPECT_TRUE(fixture.prompts->messages.empty());
}

TEST_F(DeviceListTest, AKeyboardShownBusyIsListedAgainOnceTheOtherDownloadLetsItGo) {
    // Another program downloads to Alpha: it holds Alpha's lock, and discovery left Alpha unasked.
    // The locks are the user's on the whole machine: a name of this run's own.
    const std::string alpha = "Alpha " + std::to_string(QCoreApplication::applicationPid());
    const QString shown = QString::fromStdString(alpha);
    auto otherDownload = KeyboardLock::tryTake(downloadLockFolder(), alpha);
    ASSERT_TRUE(otherDownload);
    keyboards->set({DownloadDevice{0, 0, 0, alpha, true}});
    rescan();
    ASSERT_TRUE(listBecomes({shown + QStringLiteral(" (busy)")}));

    // Its download ends; no MIDI port comes or goes with that.
    keyboards->set({keyboard(alpha.c_str(), 0)});
    otherDownload.reset();
    EXPECT_TRUE(listBecomes({shown}));
}

TEST_F(DeviceListTest, DownloadWaitsForTheListBeingMadeAnew) {
    const int before = keyboards->discoveriesSoFar();
    keyboards->hold(true);
    rescan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboards->discoveriesSoFar() > before; }, 20'000));
    ASSERT_TRUE(window->rescanRunning());

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("downloadButton")),
                      Qt::LeftButton);
    auto* status = window->findChild<QLabel*>(QStringLiteral("statusText"));
    EXPECT_EQ(status->text(), DownloadStart::waitForListText());
    EXPECT_TRUE(fixture.prompts->messages.empty());
    EXPECT_FALSE(window->downloadRunning());
    EXPECT_EQ(keyboards->confirmations, 0) << "nothing was asked of the keyboard";

    // A second Rescan meanwhile makes one more discovery after this one, not a second thread.
    rescan();
    keyboards->hold(false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return keyboards->discoveriesSoFar() == before + 2 && !window->rescanRunning(); },
        20'000));
    EXPECT_EQ(status->text(), QString()) << "the refusal is over once the list is made";
}

// A file size limit holds for the whole process, so this runs here, where no MIDI system or
// discovery thread writes anything meanwhile.
TEST_F(DeviceListTest, APackageThatCannotBeWrittenIsNeverSent) {
    combo()->setCurrentIndex(1);
    {
        const test::FileSizeLimit limit(4096); // the new file cannot be written beside the old one
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("downloadButton")),
                          Qt::LeftButton);
    }
    EXPECT_FALSE(window->downloadRunning());
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    const auto& message = fixture.prompts->messages.front();
    EXPECT_EQ(message.caption, QStringLiteral("Download not started"));
    EXPECT_TRUE(message.text.contains(QStringLiteral("could not be written")))
        << message.text.toStdString();
    EXPECT_TRUE(message.ownerWasReady);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(keyboards->confirmations, 0) << "nothing was asked of the keyboard";
}

} // namespace
} // namespace tesseler
