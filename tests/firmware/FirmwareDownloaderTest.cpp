// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/FirmwareDownloader.h"

#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "ListenerRecorder.h"
#include "PackageBytes.h"
#include "TempFolder.h"
#include "firmware/PkgFirmware.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// An engine on a fake keyboard, set to ports (0, 1), with a package of `blocks` blocks.
class DownloaderTest : public testing::Test {
protected:
    FirmwareDownloader& engine(std::size_t blocks, std::uint32_t base = 0x07F20000) {
        image = sampleImage(blocks, 3);
        engine_ = std::make_unique<FirmwareDownloader>(std::make_unique<FakePlatform>(keyboard));
        engine_->setInputPort(0);
        engine_->setOutputPort(1);
        engine_->setFirmware(
            std::make_unique<PkgFirmware>(dir.write("p.pkg", packageBytes(base, image))));
        engine_->setListener(&listener);
        return *engine_;
    }
    void download() { engine_->download(*engine_->firmware()); }

    TempFolder dir;
    FakeKeyboard keyboard;
    ListenerRecorder listener;
    Bytes image;
    std::unique_ptr<FirmwareDownloader> engine_;
};

TEST(FirmwareDownloaderMessage, EachByteBecomesTwoUppercaseHexDigitsBetweenF0AndF7) {
    const struct {
        Bytes chunk;
        Bytes message;
    } cases[] = {
        {{0x04, 0x16}, {0xF0, 0x30, 0x34, 0x31, 0x36, 0xF7}},
        {{0xAF}, {0xF0, 0x41, 0x46, 0xF7}},
        {{0x0B}, {0xF0, 0x30, 0x42, 0xF7}},
        {{0x00, 0xFF, 0x9C}, {0xF0, '0', '0', 'F', 'F', '9', 'C', 0xF7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.chunk));
        EXPECT_EQ(FirmwareDownloader::encodeMessage(c.chunk), c.message);
    }
}

TEST_F(DownloaderTest, EachFrameIsOneReplyRoundOf46MessagesOf23Bytes) {
    // Frame 1 carries the erase record (1055 bytes), frame 2 does not (1048 bytes).
    engine(2);
    download();

    EXPECT_EQ(keyboard.callSummary(), "enumerate open expectReply send*46 receiveReply "
                                      "expectReply send*46 receiveReply close");
    std::vector<std::size_t> lengths;
    for (const auto& call : keyboard.calls)
        if (call.kind == FakeKeyboard::Kind::Send)
            lengths.push_back(call.bytes.size());
    std::vector<std::size_t> expected(45, 48);
    expected.push_back(42); // 20 frame bytes left of 1055
    expected.insert(expected.end(), 45, 48);
    expected.push_back(28); // 13 frame bytes left of 1048
    EXPECT_EQ(lengths, expected);

    PkgFirmware again(dir.path() / "p.pkg");
    ASSERT_EQ(keyboard.frames.size(), 2u);
    EXPECT_EQ(keyboard.frames[0], again.nextFrame()->bytes());
    EXPECT_EQ(keyboard.frames[1], again.nextFrame()->bytes());
    EXPECT_EQ(keyboard.openedPorts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));
}

TEST_F(DownloaderTest, ReplyIsJudgedByItsSecondByteAlone) {
    const struct {
        Bytes reply;
        bool accepted;
        const char* error;
    } cases[] = {
        {{0xF0, 0x1A, 0xF7}, true, ""}, {{0xF0, 0x1A, 0x55, 0x66, 0xF7}, true, ""},
        {{0xF0, 0x1A}, true, ""},       {{0xF0}, false, "No reply"},
        {{}, false, "No reply"},        {{0xF0, 0x24, 0xF7}, false, "ERR_VERIFY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reply));
        keyboard = FakeKeyboard{};
        listener.events.clear();
        keyboard.replies[1] = c.reply;
        engine(2);
        download();
        EXPECT_EQ(listener.events,
                  ListenerRecorder::expected(2048, c.accepted ? 2 : 0, c.accepted));
        EXPECT_EQ(engine_->lastError(), c.error);
        EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Close), 1u);
    }
}

TEST_F(DownloaderTest, XrunsOfTheServerDuringTheDownloadAreCountedForItsOutcome) {
    // Xruns before the download are not its own; each reply round here brings one.
    keyboard.xruns = 7;
    keyboard.xrunsPerReply = 1;
    keyboard.replies[3] = {};
    engine(5);
    download();
    EXPECT_EQ(listener.events, ListenerRecorder::expected(5 * 1024, 2, false));
    EXPECT_EQ(engine_->lastDownloadXruns(), 3u) << "frames 1 to 3 were asked";

    keyboard.replies.clear();
    keyboard.xrunsPerReply = 0;
    listener.events.clear();
    engine(5);
    download();
    EXPECT_EQ(listener.events, ListenerRecorder::expected(5 * 1024, 5, true));
    EXPECT_EQ(engine_->lastDownloadXruns(), 0u) << "a quiet server";
}

TEST_F(DownloaderTest, FailedSendEndsTheFrameWithoutWaitingForAReply) {
    keyboard.failingSend = 46 + 10; // the 10th message of frame 2
    engine(3);
    download();
    EXPECT_EQ(keyboard.callSummary(),
              "enumerate open expectReply send*46 receiveReply expectReply send*10 close");
    EXPECT_EQ(listener.events, ListenerRecorder::expected(3072, 1, false));
    EXPECT_EQ(engine_->lastError(), "Sending failed");
}

TEST_F(DownloaderTest, NegativePortIndexTouchesNeitherPlatformNorListener) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {{-1, 1}, {0, -1}, {-1, -1}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(testing::Message() << in << "," << out);
        keyboard = FakeKeyboard{};
        listener.events.clear();
        engine(1);
        engine_->setInputPort(in);
        engine_->setOutputPort(out);
        download();
        EXPECT_EQ(keyboard.callSummary(), "enumerate");
        EXPECT_THAT(listener.events, IsEmpty());
    }
}

TEST_F(DownloaderTest, DownloadWithoutListenerSendsAllTheSame) {
    engine(3);
    engine_->setListener(nullptr);
    download();
    EXPECT_EQ(keyboard.acceptedData, image);
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Close), 1u);
    EXPECT_THAT(listener.events, IsEmpty());
}

TEST_F(DownloaderTest, FirmwareWithNoBlockLeftOpensClosesAndSucceeds) {
    engine(1);
    while (engine_->firmware()->hasNextFrame())
        engine_->firmware()->nextFrame();
    download();
    EXPECT_EQ(keyboard.callSummary(), "enumerate open close");
    EXPECT_THAT(listener.events, ElementsAre("started 1024", "finished 1"));
}

TEST_F(DownloaderTest, DevicesAreAskedForOnceAtConstruction) {
    keyboard.devices = {{2, 5, 6, "Olvane", false}, {1, 0, 0, "Tavrin", false}};
    engine(1);
    EXPECT_THAT(engine_->devices(), ElementsAreArray(keyboard.devices));
    download();
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Enumerate), 1u);
}

} // namespace
} // namespace tesseler::test
