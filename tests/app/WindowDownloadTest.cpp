// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The window against simulated keyboards on the tests' JACK server.
#include "DeviceInfoDialog.h"
#include "FileContents.h"
#include "LargeFont.h"
#include "SimulatedKeyboardProcess.h"
#include "WindowFixture.h"
#include "app/DownloadPlatform.h"
#include "midi/MidiOutput.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace tesseler {
namespace {

using test::fileBytes;
using test::SimulatedKeyboardProcess;
using test::WindowFixture;
using test::writeBytes;

constexpr int downloadLimitMs = 180'000;
// How long the list may take to follow a keyboard that came or went: a settle delay and a
// discovery, on a slow machine (sanitizers) several times over.
constexpr int listLimitMs = 30'000;

class WindowDownloadTest : public ::testing::Test {
protected:
    WindowFixture fixture;
    std::unique_ptr<MainWindow> window;

    // The window with the MIDI platform, made once the keyboards run. Discovery waits 500 ms
    // for each identity reply; on a slow machine (sanitizers) a reply can miss that, so the
    // window is made again until it lists the keyboards the test started.
    void open(std::size_t keyboards = 1) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            window.reset();
            window = fixture.makeWindow(createDownloadPlatform(), true);
            if (window->downloader().devices().size() >= keyboards) {
                break;
            }
        }
        ASSERT_EQ(window->downloader().devices().size(), keyboards);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T> T* child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QString statusText() const { return child<QLabel>("statusText")->text(); }
    // The keyboards of the device list, "<None>" left out.
    QStringList listed() const {
        auto* combo = child<QComboBox>("deviceCombo");
        QStringList names;
        for (int i = 1; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    bool isListed(const SimulatedKeyboardProcess& keyboard) const {
        return listed().contains(QString::fromStdString(keyboard.name()));
    }

    // Presses Download and waits until the worker has enabled the window again.
    void download() {
        QTest::mouseClick(child<QPushButton>("downloadButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, downloadLimitMs));
    }

    void expectReadyAgain() {
        EXPECT_TRUE(window->isEnabled());
        for (const char* name :
             {"factoryTree", "modifiedTree", "deviceCombo", "downloadButton", "resetButton",
              "quitButton", "loadButton", "saveButton", "infoButton"}) {
            EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
        }
        EXPECT_EQ(window->downloader().listener(), nullptr);
    }

    // The one message of a download, shown while the window was disabled.
    void expectOneMessage(const char* caption, UserPrompts::Icon icon) {
        ASSERT_EQ(fixture.prompts->messages.size(), 1u);
        const auto& message = fixture.prompts->messages.front();
        EXPECT_EQ(message.caption, QString::fromLatin1(caption));
        EXPECT_EQ(message.icon, icon);
        EXPECT_FALSE(message.ownerWasReady);
    }
};

TEST_F(WindowDownloadTest, DeviceListHoldsNoneThenTheKeyboardsInDiscoveryOrder) {
    ASSERT_NO_FATAL_FAILURE(open(0));
    auto* combo = child<QComboBox>("deviceCombo");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<None>"));
    EXPECT_EQ(combo->currentIndex(), 0);

    SimulatedKeyboardProcess first({"--model", "1"});
    SimulatedKeyboardProcess second({"--model", "2"});
    ASSERT_NO_FATAL_FAILURE(open(2));
    combo = child<QComboBox>("deviceCombo");
    const auto& devices = window->downloader().devices();
    ASSERT_EQ(devices.size(), 2u);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<None>"));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(combo->itemText(static_cast<int>(i) + 1).toStdString(), devices[i].name);
        EXPECT_EQ(devices[i].name,
                  MidiOutput::deviceName(static_cast<std::uint32_t>(devices[i].outputPort)));
    }
    QStringList names{combo->itemText(1), combo->itemText(2)};
    names.sort();
    QStringList expected{QString::fromStdString(first.name()),
                         QString::fromStdString(second.name())};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(combo->currentIndex(), 1);
}

// Info opens on the ports of the keyboard chosen in the window, and says so when none is.
TEST_F(WindowDownloadTest, InfoOpensOnTheChosenKeyboardsPorts) {
    SimulatedKeyboardProcess first({"--model", "1"});
    SimulatedKeyboardProcess second({"--model", "2"});
    ASSERT_NO_FATAL_FAILURE(open(2));
    auto* combo = child<QComboBox>("deviceCombo");
    struct Seen {
        QString input;
        QString output;
        QString status;
        bool inputOpen = false;
    };
    const auto openInfo = [&] {
        Seen seen;
        // Looks again until the dialog runs: a zero-delay timer fired in whatever event loop ran
        // first, which on a loaded machine was not always the dialog's, and then wrote to this
        // frame after it had gone. The timer goes with the frame.
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ADD_FAILURE() << "a message instead of the dialog: " << box->text().toStdString();
                box->reject();
                return;
            }
            auto* dialog = qobject_cast<DeviceInfoDialog*>(modal);
            if (dialog == nullptr || !dialog->isVisible())
                return;
            look.stop();
            seen = {dialog->findChild<QComboBox*>(QStringLiteral("inputList"))->currentText(),
                    dialog->findChild<QComboBox*>(QStringLiteral("outputList"))->currentText(),
                    dialog->findChild<QLabel*>(QStringLiteral("inputStatusLabel"))->text(),
                    dialog->hasInputPort()};
            dialog->reject();
        });
        look.start();
        QTest::mouseClick(child<QPushButton>("infoButton"), Qt::LeftButton);
        return seen;
    };
    for (int row = 1; row <= 2; ++row) {
        combo->setCurrentIndex(row);
        const QString name = combo->currentText();
        SCOPED_TRACE(name.toStdString());
        const Seen seen = openInfo();
        EXPECT_EQ(seen.input, name);
        EXPECT_EQ(seen.output, name);
        EXPECT_TRUE(seen.inputOpen);
        EXPECT_EQ(seen.status, QString());
    }
    combo->setCurrentIndex(0); // <None>
    const Seen seen = openInfo();
    EXPECT_EQ(seen.output, QString());
    EXPECT_EQ(seen.status,
              QStringLiteral("No keyboard is chosen in the window: choose its input and output "
                             "here."));
}

TEST_F(WindowDownloadTest, DownloadSendsTheUserPackageImageAndEndsComplete) {
    SimulatedKeyboardProcess keyboard;
    ASSERT_NO_FATAL_FAILURE(open());
    // Rearranged, so that the image sent differs from the factory one.
    auto& modified = const_cast<Presets&>(window->store().modified());
    const PresetEntry piano = PresetStore::findBySlot(window->store().factory(), 7, 0);
    PresetStore::assignSlot(modified, 0, 0, piano.offset, piano.size);

    bool closableDuringDownload = true;
    QString barAtTheEnd;
    fixture.prompts->onMessage = [&](const auto&) {
        // The worker waits in this message: the window must refuse to close.
        window->close();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        closableDuringDownload = !window->isVisible() || !window->downloadRunning();
        barAtTheEnd = child<QProgressBar>("progressBar")->text();
    };
    QTest::mouseClick(child<QPushButton>("downloadButton"), Qt::LeftButton);
    window->download(); // a second command while the first runs starts nothing
    // Under way: the controls are disabled, the bar and the status are not, and agree.
    auto* bar = child<QProgressBar>("progressBar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, downloadLimitMs));
    EXPECT_TRUE(window->downloadRunning());
    EXPECT_FALSE(child<QPushButton>("downloadButton")->isEnabled());
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(child<QLabel>("statusText")->isEnabled());
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_TRUE(bar->text().endsWith(QLatin1Char('%'))) << bar->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->downloadRunning(); }, downloadLimitMs));
    EXPECT_EQ(barAtTheEnd, QStringLiteral("100%"));

    const DownloadDevice chosen = window->downloader().devices().front();
    EXPECT_EQ(window->downloader().inputPort(), chosen.inputPort);
    EXPECT_EQ(window->downloader().outputPort(), chosen.outputPort);
    EXPECT_FALSE(closableDuringDownload);
    expectOneMessage("Download Complete", UserPrompts::Icon::none);
    EXPECT_EQ(fixture.prompts->messages.front().text,
              QStringLiteral("Please power off and power on your Tavrin/Olvane now"));
    EXPECT_EQ(statusText(), QStringLiteral("Complete"));
    EXPECT_EQ(bar->maximum(), 917504);
    EXPECT_EQ(bar->value(), bar->maximum());
    expectReadyAgain();
    EXPECT_TRUE(window->isVisible());

    ASSERT_EQ(keyboard.stop(), 0);
    EXPECT_EQ(keyboard.count("loader_requests"), 1u);
    EXPECT_EQ(window->downloader().lastError(), "");
    EXPECT_EQ(keyboard.count("frames_rejected"), 0u) << keyboard.output();
    EXPECT_EQ(keyboard.count("bad_messages"), 0u);
    const auto package = fileBytes(fixture.userPackage());
    const std::vector<std::uint8_t> image(package.begin() + 16, package.end());
    const auto factory = PresetStore::factoryPackageBytes();
    ASSERT_NE(package, factory);
    EXPECT_EQ(keyboard.image(), image);
}

struct FailureCase {
    const char* name;
    std::vector<std::string> options;
    const char* caption;
    const char* statusText;
    const char* text;   // the message's own text, which comes first
    const char* detail; // what follows it, besides the keyboard's name
};

TEST_F(WindowDownloadTest, EveryFailureEndsWithAMessageAndAnEnabledWindow) {
    const char* const retry =
        "Please power off and power on your Tavrin/Olvane and re-download the firmware";
    const FailureCase cases[] = {
        {"frame 3 rejected",
         {"--reject-frame", "3"},
         "Download did not complete successfully",
         "0%",
         retry,
         "Frame 3 of 896 was refused with status ERR_VERIFY (0x24)."},
        {"frame 2 unanswered",
         {"--silent-frame", "2"},
         "Download did not complete successfully",
         "0%",
         retry,
         "Frame 2 of 896: No reply."},
        {"reset first",
         {"--loader-status", "0x15"},
         "Product Reset",
         "",
         retry,
         "asked to be reset"},
        {"loader silent",
         {"--loader-silent"},
         "Download did not start",
         "",
         "The keyboard did not answer the loader request in time",
         "may be waiting in its loader. Please power off and power on"},
        {"loader refuses",
         {"--loader-status", "0x40"},
         "Download did not start",
         "",
         "The keyboard did not start its loader",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.prompts->messages.clear();
        SimulatedKeyboardProcess keyboard(c.options);
        ASSERT_NO_FATAL_FAILURE(open());
        download();
        expectOneMessage(c.caption, UserPrompts::Icon::error);
        const QString text = fixture.prompts->messages.front().text;
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.text))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.detail))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(keyboard.name()))) << text.toStdString();
        EXPECT_EQ(statusText(), QString::fromLatin1(c.statusText));
        expectReadyAgain();
    }
}

TEST_F(WindowDownloadTest, AKeyboardGoneBeforeTheDownloadEndsWithAMessage) {
    auto keyboard = std::make_unique<SimulatedKeyboardProcess>();
    ASSERT_NO_FATAL_FAILURE(open());
    keyboard->kill();
    keyboard.reset();
    download();
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().icon, UserPrompts::Icon::error);
    expectReadyAgain();
}

// The list keeps the ports read when it was made; the keyboard behind them is checked again
// before anything is sent.
TEST_F(WindowDownloadTest, AKeyboardReplacedSinceTheListWasMadeGetsNothing) {
    SimulatedKeyboardProcess alpha({}, "Alpha");
    auto bravo = std::make_unique<SimulatedKeyboardProcess>(std::vector<std::string>{}, "Bravo");
    ASSERT_NO_FATAL_FAILURE(open(2));
    const auto& devices = window->downloader().devices();
    const auto chosen = std::find_if(devices.begin(), devices.end(),
                                     [](const DownloadDevice& d) { return d.name == "Bravo"; });
    ASSERT_NE(chosen, devices.end());
    const DownloadDevice bravoListed = *chosen;
    child<QComboBox>("deviceCombo")
        ->setCurrentIndex(static_cast<int>(chosen - devices.begin()) + 1);

    ASSERT_EQ(bravo->stop(), 0);
    bravo.reset();
    SimulatedKeyboardProcess charlie({}, "Charlie");
    ASSERT_EQ(charlie.inputIndex(), bravoListed.inputPort) << "Charlie takes Bravo's place";
    ASSERT_EQ(charlie.outputIndex(), bravoListed.outputPort);
    download();

    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_TRUE(fixture.prompts->messages.front().text.contains(QStringLiteral("no longer there")))
        << fixture.prompts->messages.front().text.toStdString();
    expectReadyAgain();
    // Listed anew in the background: Bravo is gone, so nothing is chosen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QStringList keyboards = listed();
            keyboards.sort();
            return keyboards == QStringList{QStringLiteral("Alpha"), QStringLiteral("Charlie")};
        },
        listLimitMs))
        << listed().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(child<QComboBox>("deviceCombo")->currentIndex(), 0);
    ASSERT_EQ(charlie.stop(), 0);
    EXPECT_EQ(charlie.count("loader_requests"), 0u);
    EXPECT_EQ(charlie.count("frames"), 0u);
}

// Real JACK news: the simulator's ports registered and gone reach the window's client.
TEST_F(WindowDownloadTest, TheListFollowsKeyboardsStartedAndStoppedAfterTheWindow) {
    auto first =
        std::make_unique<SimulatedKeyboardProcess>(std::vector<std::string>{"--model", "1"});
    ASSERT_NO_FATAL_FAILURE(open(1));
    auto* combo = child<QComboBox>("deviceCombo");
    ASSERT_EQ(combo->currentText().toStdString(), first->name());

    SimulatedKeyboardProcess second({"--model", "2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isListed(second); }, listLimitMs));
    EXPECT_EQ(combo->currentText().toStdString(), first->name()) << "the choice stays";
    const auto& devices = window->downloader().devices();
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const DownloadDevice& d) {
        return d.name == second.name();
    });
    ASSERT_NE(found, devices.end());
    EXPECT_EQ(found->model, 2);
    EXPECT_EQ(found->inputPort, second.inputIndex());
    EXPECT_EQ(found->outputPort, second.outputIndex());

    combo->setCurrentIndex(combo->findText(QString::fromStdString(second.name())));
    ASSERT_EQ(first->stop(), 0);
    const std::string gone = first->name();
    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed().contains(QString::fromStdString(gone)); },
                                listLimitMs));
    EXPECT_EQ(combo->currentText().toStdString(), second.name());

    // The list now names what the engine holds, so Download goes to the keyboard shown.
    download();
    expectOneMessage("Download Complete", UserPrompts::Icon::none);
    ASSERT_EQ(second.stop(), 0);
    EXPECT_EQ(second.count("frames_rejected"), 0u);
    EXPECT_EQ(second.count("loader_requests"), 1u);
}

// Damaged under the window: it is set aside and replaced, and the user looks before anything is
// sent. (A package that cannot be written is tried on a platform without MIDI: its file size limit
// would hold for this process's MIDI threads too.)
TEST_F(WindowDownloadTest, APackageDamagedUnderTheWindowIsNeverSent) {
    SimulatedKeyboardProcess keyboard;
    ASSERT_NO_FATAL_FAILURE(open());
    auto bytes = fileBytes(fixture.userPackage());
    bytes[0] = 'X'; // the package magic
    writeBytes(fixture.userPackage(), bytes);

    QTest::mouseClick(child<QPushButton>("downloadButton"), Qt::LeftButton);
    EXPECT_FALSE(window->downloadRunning());
    ASSERT_EQ(fixture.prompts->messages.size(), 1u);
    EXPECT_EQ(fixture.prompts->messages.front().caption, QStringLiteral("Download not started"));
    EXPECT_TRUE(
        fixture.prompts->messages.front().text.contains(QStringLiteral("nothing was sent")));
    EXPECT_TRUE(fixture.prompts->messages.front().ownerWasReady);
    expectReadyAgain();
    ASSERT_EQ(keyboard.stop(), 0);
    EXPECT_EQ(keyboard.count("loader_requests"), 0u);
}

class DeviceReportTest : public ::testing::Test {
protected:
    template <typename T> static T* child(QWidget* dialog, const char* name) {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(DeviceReportTest, ShowsRepliesOnOneLineAndClearEmptiesIt) {
    SimulatedKeyboardProcess keyboard({"--report", "Olvane OS 2.1"});
    DeviceInfoDialog dialog;
    dialog.show();
    auto* inputs = child<QComboBox>(&dialog, "inputList");
    auto* outputs = child<QComboBox>(&dialog, "outputList");
    EXPECT_EQ(inputs->currentIndex(), -1);
    EXPECT_EQ(outputs->currentIndex(), -1);
    EXPECT_FALSE(dialog.hasInputPort());
    // Get Info with no output chosen says why nothing happens.
    auto* status = child<QLabel>(&dialog, "inputStatusLabel");
    QTest::mouseClick(child<QPushButton>(&dialog, "getInfoButton"), Qt::LeftButton);
    EXPECT_EQ(status->text(),
              QStringLiteral("Choose the output the request goes to; nothing was sent."));

    inputs->setCurrentIndex(keyboard.inputIndex());
    EXPECT_TRUE(dialog.hasInputPort());
    outputs->setCurrentIndex(keyboard.outputIndex());
    const QString report = QStringLiteral("Olvane OS 2.1");
    QTest::mouseClick(child<QPushButton>(&dialog, "getInfoButton"), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return dialog.reportText() == report; }, 20'000);
    ASSERT_EQ(dialog.reportText(), report);
    QTest::mouseClick(child<QPushButton>(&dialog, "getInfoButton"), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return dialog.reportText() == report + report; }, 20'000);
    ASSERT_EQ(dialog.reportText(), report + report);

    QTest::mouseClick(child<QPushButton>(&dialog, "clearButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.reportText(), QString());
    QTest::mouseClick(child<QPushButton>(&dialog, "getInfoButton"), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return dialog.reportText() == report; }, 20'000);
    ASSERT_EQ(dialog.reportText(), report) << keyboard.count("report_requests");

    // A request still in flight when the dialog closes is dropped with the input port.
    QTest::mouseClick(child<QPushButton>(&dialog, "getInfoButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dialog, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.hasInputPort());
    EXPECT_FALSE(dialog.isVisible());
}

// Laid out: at a large font and its smallest size, no label or button is cut.
TEST_F(DeviceReportTest, ItsTextsStayWholeAtALargeFont) {
    const test::LargeFont large;
    DeviceInfoDialog dialog;
    ASSERT_NO_FATAL_FAILURE(test::showAtSmallestSize(dialog));
    test::expectTextsWhole(dialog);
}

TEST_F(DeviceReportTest, AnInputThatCannotBeOpenedIsSaidInTheDialog) {
    auto keyboard = std::make_unique<SimulatedKeyboardProcess>();
    DeviceInfoDialog dialog;
    const int index = keyboard->inputIndex();
    keyboard->kill();
    keyboard.reset();
    auto* inputs = child<QComboBox>(&dialog, "inputList");
    ASSERT_GE(index, 0);
    inputs->setCurrentIndex(index);
    EXPECT_FALSE(dialog.hasInputPort());
    EXPECT_FALSE(child<QLabel>(&dialog, "inputStatusLabel")->text().isEmpty());
}

} // namespace
} // namespace tesseler
