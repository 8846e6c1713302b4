// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window's device list on the ALSA sequencer of a real kernel, following USB keyboards
// plugged and unplugged (its watch on the sequencer's announcements and on libudev), on Qt's
// offscreen platform inside the tests' VM.
#include "UsbGadgetKeyboard.h"
#include "WindowFixture.h"
#include "app/DownloadPlatform.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

// A settle delay and a discovery, under emulation.
constexpr int listLimitMs = 60'000;

class AlsaWindowDeviceList : public testing::Test {
protected:
    QStringList listed() const {
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("deviceCombo"));
        QStringList names;
        for (int i = 1; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    bool isListed(const std::string& name) const {
        return listed().contains(QString::fromStdString(name));
    }
    QString chosen() const {
        return window->findChild<QComboBox*>(QStringLiteral("deviceCombo"))->currentText();
    }

    WindowFixture fixture;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AlsaWindowDeviceList, FollowsKeyboardsPluggedAndUnplugged) {
    UsbGadgetKeyboard tavrin{"Tavrin", {"--model", "1"}};
    window = fixture.makeWindow(createDownloadPlatform(), true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(listed(), QStringList{QString::fromStdString(tavrin.deviceName())});
    const QString first = chosen();

    UsbGadgetKeyboard olvane{"Olvane", {"--model", "2"}, 0x0201};
    ASSERT_TRUE(QTest::qWaitFor([&] { return isListed(olvane.deviceName()); }, listLimitMs))
        << listed().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(chosen(), first) << "the choice stays";

    const std::string gone = tavrin.deviceName();
    tavrin.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isListed(gone); }, listLimitMs))
        << listed().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(listed(), QStringList{QString::fromStdString(olvane.deviceName())});

    tavrin.plug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isListed(tavrin.deviceName()); }, listLimitMs))
        << "plugged in again";
}

} // namespace
} // namespace tesseler::test
