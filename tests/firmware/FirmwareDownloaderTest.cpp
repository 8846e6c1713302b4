// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/FirmwareDownloader.h"

#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "ListenerRecorder.h"
#include "PackageBytes.h"
#include "TempFolder.h"
#include "firmware/PkgFirmware.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// An engine on a fake keyboard, set to ports (0, 1), with a package of `blocks` blocks.
class DownloaderTest : public testing::Test {
protected:
    // Builds a new engine in place of any earlier one, while keyboard and listener keep their
    // state. Anything the constructor reads from the keyboard, such as its devices, must be
    // scripted before this call. The image stays in a member so that tests can compare it with
    // what arrived.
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

    // Members are destroyed in reverse order, so engine_ comes last: its platform refers to
    // keyboard and it holds a pointer to listener, and both must outlive it.
    TempFolder dir;
    FakeKeyboard keyboard;
    ListenerRecorder listener;
    Bytes image;
    std::unique_ptr<FirmwareDownloader> engine_;
};

TEST(FirmwareDownloaderMessage, EachByteBecomesTwoUppercaseHexDigitsBetweenF0AndF7) {
    // Each byte gives its high digit first: 0xAF becomes 'A' 'F', or 0x41 0x46. A small value
    // keeps its leading zero, so 0x0B becomes 0x30 0x42.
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
    // A full message carries 23 frame bytes as 46 digits plus F0 and F7, 48 bytes in all. The rest
    // of frame 1 is 1055 - 45 * 23 = 20 bytes, hence 2 * 20 + 2 = 42; frame 2 leaves 13 bytes,
    // hence 28.
    std::vector<std::size_t> expected(45, 48);
    expected.push_back(42); // 20 frame bytes left of 1055
    expected.insert(expected.end(), 45, 48);
    expected.push_back(28); // 13 frame bytes left of 1048
    EXPECT_EQ(lengths, expected);

    // The engine's own firmware has been walked to its end, so a second reader on the same file
    // supplies the expected frames from the start.
    PkgFirmware again(dir.path() / "p.pkg");
    ASSERT_EQ(keyboard.frames.size(), 2u);
    EXPECT_EQ(keyboard.frames[0], again.nextFrame()->bytes());
    EXPECT_EQ(keyboard.frames[1], again.nextFrame()->bytes());
    EXPECT_EQ(keyboard.openedPorts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));
}

TEST_F(DownloaderTest, ReplyIsJudgedByItsSecondByteAlone) {
    // The closing F7 and any extra bytes make no difference to acceptance. A lone F0 has no second
    // byte and counts as no reply, just like an empty answer.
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
        // Assigning a new value clears script and record but keeps the object's address, so the
        // engine left from the previous round still refers to a live keyboard. It comes before
        // engine(2), whose constructor already enumerates.
        keyboard = FakeKeyboard{};
        listener.events.clear();
        keyboard.replies[1] = c.reply;
        engine(2);
        download();
        // A refusal of frame 1 leaves no progress to report, though the start still announces the
        // full 2048 bytes.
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
    // Silence at frame 3 ends the download there, after two frames of progress. The server's total
    // has then gone from 7 to 10, and only the difference of 3 belongs to this run.
    keyboard.replies[3] = {};
    engine(5);
    download();
    EXPECT_EQ(listener.events, ListenerRecorder::expected(5 * 1024, 2, false));
    EXPECT_EQ(engine_->lastDownloadXruns(), 3u) << "frames 1 to 3 were asked";

    keyboard.replies.clear();
    // The total itself stays at 10, so the expected 0 shows that counting starts from the server's
    // value at the beginning of the download.
    keyboard.xrunsPerReply = 0;
    listener.events.clear();
    engine(5);
    download();
    EXPECT_EQ(listener.events, ListenerRecorder::expected(5 * 1024, 5, true));
    EXPECT_EQ(engine_->lastDownloadXruns(), 0u) << "a quiet server";
}

TEST_F(DownloaderTest, FailedSendEndsTheFrameWithoutWaitingForAReply) {
    // Sends are counted over the whole download, and frame 1 uses up the first 46.
    keyboard.failingSend = 46 + 10; // the 10th message of frame 2
    engine(3);
    download();
    // No receiveReply follows the ten sends, yet the ports are still closed.
    EXPECT_EQ(keyboard.callSummary(),
              "enumerate open expectReply send*46 receiveReply expectReply send*10 close");
    EXPECT_EQ(listener.events, ListenerRecorder::expected(3072, 1, false));
    EXPECT_EQ(engine_->lastError(), "Sending failed");
}

TEST_F(DownloaderTest, NegativePortIndexTouchesNeitherPlatformNorListener) {
    // One bad index is enough, on either side, so each is tried alone and then both together.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{-1, 1}, {0, -1}, {-1, -1}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(testing::Message() << in << "," << out);
        keyboard = FakeKeyboard{};
        listener.events.clear();
        engine(1);
        engine_->setInputPort(in);
        engine_->setOutputPort(out);
        download();
        // The single enumerate comes from building the engine; the download adds no call of its
        // own.
        EXPECT_EQ(keyboard.callSummary(), "enumerate");
        EXPECT_THAT(listener.events, IsEmpty());
    }
}

TEST_F(DownloaderTest, DownloadWithoutListenerSendsAllTheSame) {
    engine(3);
    // Must follow engine(3), which attaches the recorder.
    engine_->setListener(nullptr);
    download();
    EXPECT_EQ(keyboard.acceptedData, image);
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Close), 1u);
    EXPECT_THAT(listener.events, IsEmpty());
}

TEST_F(DownloaderTest, FirmwareWithNoBlockLeftOpensClosesAndSucceeds) {
    // Taking frames by hand moves the firmware's position to its end, so the download begins with
    // nothing to send.
    engine(1);
    while (engine_->firmware()->hasNextFrame())
        engine_->firmware()->nextFrame();
    download();
    EXPECT_EQ(keyboard.callSummary(), "enumerate open close");
    // The start reports the size of the whole firmware, 1024, not the 0 bytes that remain.
    EXPECT_THAT(listener.events, ElementsAre("started 1024", "finished 1"));
}

// What the engine asks of the firmware, the platform and the listener, in one log, runs of sends
// folded ("send*46").
class EngineLog {
public:
    // Folds a send only when the entry before it was a send too: three in a row leave "send", then
    // "send*2", then "send*3" in the same place. The entry "sent" does not begin with "send", so
    // it ends a run.
    void add(std::string entry) {
        if (entry == "send" && !entries_.empty() && entries_.back().starts_with("send")) {
            entries_.back() = "send*" + std::to_string(++sends_);
            return;
        }
        // Another kind of entry resets the counter, so the next frame's sends are counted from 1
        // again.
        sends_ = entry == "send" ? 1 : 0;
        entries_.push_back(std::move(entry));
    }
    std::string text() const {
        std::string out;
        for (const auto& entry : entries_)
            out += (out.empty() ? "" : " ") + entry;
        return out;
    }

private:
    std::vector<std::string> entries_;
    int sends_ = 0;
};

// Passes everything to a real package reader and logs which frame is peeked at or taken. The size
// and position queries are left out of the log, so the engine may ask for them freely without
// changing the expected text.
class LoggedFirmware final : public Firmware {
public:
    LoggedFirmware(const std::filesystem::path& package, EngineLog& log)
        : inner_(package), log_(log) {}
    std::int32_t size() const override { return inner_.size(); }
    std::int32_t position() const override { return inner_.position(); }
    bool hasNextFrame() const override { return inner_.hasNextFrame(); }
    std::unique_ptr<FirmwareFrame> nextFrame() override {
        // Logged before the call, because taking a frame moves the position on and would make the
        // number one too high.
        log_.add("take " + frameNumber());
        return inner_.nextFrame();
    }
    const FirmwareFrame& peekFrame() override {
        log_.add("peek " + frameNumber());
        return inner_.peekFrame();
    }

private:
    // The position counts data bytes and frames count from 1: position 0 is frame 1, 2048 is frame
    // 3.
    std::string frameNumber() const { return std::to_string(inner_.position() / 1024 + 1); }

    PkgFirmware inner_;
    EngineLog& log_;
};

// Wraps a FakePlatform to log the order of the engine's calls. It can also delay each reply, ask
// for a stop during a chosen one, and time the exchanges. Enumerating and confirming pass through
// without an entry.
class LoggedPlatform final : public FirmwareDownloader::Platform {
public:
    LoggedPlatform(FakeKeyboard& keyboard, EngineLog& log) : fake_(keyboard), log_(log) {}
    std::vector<DownloadDevice> enumerateDevices() override { return fake_.enumerateDevices(); }
    bool open(const DownloadDevice& device) override {
        log_.add("open");
        return fake_.open(device);
    }
    void close() override {
        log_.add("close");
        fake_.close();
    }
    void expectReply() override {
        log_.add("expect");
        // The clock starts before the first message of the frame, so the measured time includes
        // all sends as well as the wait for the reply.
        exchangeBegan_ = std::chrono::steady_clock::now();
        fake_.expectReply();
    }
    bool send(const std::vector<std::uint8_t>& message) override {
        log_.add("send");
        return fake_.send(message);
    }
    // Only logged. The entry marks the end of the sends, which lets the expected logs show that
    // the next frame is peeked at after it and before the reply.
    void requestSent() override { log_.add("sent"); }
    std::vector<std::uint8_t> receiveReply() override {
        log_.add("reply");
        // Replies count from 1 and the counter rises before the comparison, so the default of 0
        // never asks for a stop. The request comes before the reply is fetched, so the engine gets
        // a good answer with the stop already pending.
        if (++replies_ == stopAtReply && engine != nullptr)
            engine->requestStop(); // as from another thread while the reply is awaited
        // Stands in for the time a keyboard takes. It lies between the start of the exchange and
        // the measurement below, so it counts towards the round trip.
        std::this_thread::sleep_for(roundTrip);
        auto reply = fake_.receiveReply();
        longestExchange =
            std::max(longestExchange, std::chrono::steady_clock::now() - exchangeBegan_);
        return reply;
    }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds wait) override {
        // Kept apart from the log, since the length of the wait depends on timing and the log must
        // compare exactly. The fake answers at once and does not sit the wait out.
        waits.push_back(wait);
        return fake_.unexpectedReply(wait);
    }
    bool confirm(const DownloadDevice& device) override { return fake_.confirm(device); }

    int stopAtReply = 0;
    FirmwareDownloader* engine = nullptr;
    std::chrono::milliseconds roundTrip{0};
    std::vector<std::chrono::milliseconds> waits;
    // From a request's first call to its reply's return, the longest: within the engine's own
    // round trip, by the few instructions around the two calls.
    std::chrono::steady_clock::duration longestExchange{};

private:
    FakePlatform fake_;
    EngineLog& log_;
    int replies_ = 0;
    std::chrono::steady_clock::time_point exchangeBegan_;
};

class LoggedListener final : public DownloadProgressListener {
public:
    explicit LoggedListener(EngineLog& log) : log_(log) {}
    void downloadStarted(std::int32_t) override { log_.add("started"); }
    // Turns bytes into frames, so 2048 bytes done reads "progress 2".
    void downloadProgress(std::int32_t done) override {
        log_.add("progress " + std::to_string(done / 1024));
    }
    void downloadFinished(bool success) override { log_.add(success ? "done" : "failed"); }

private:
    EngineLog& log_;
};

// Between a frame's reply and the next frame's first message the engine only judges, reports and
// takes the frame it prepared while the reply was awaited; a frame prepared but not yet taken is
// never sent when the one before fails or a stop comes meanwhile.
TEST_F(DownloaderTest, TheNextFrameIsPreparedWhileTheReplyIsAwaitedAndTakenOnceAccepted) {
    // The position tells taken frames from prepared ones: where frame 2 ends the run, frame 3 has
    // been peeked at, yet the position stays at 2048. After a stop the accepted frame 2 is still
    // reported as progress, but the outcome is "failed". The last frame has no peek after it, as
    // no frame follows.
    const struct {
        const char* name;
        std::map<int, Bytes> replies;
        int stopAtReply;
        const char* log;
        std::int32_t position;
    } cases[] = {
        {"every frame accepted",
         {},
         0,
         "open started peek 1 take 1 expect send*46 sent peek 2 reply progress 1 take 2 expect "
         "send*46 sent peek 3 reply progress 2 take 3 expect send*46 sent reply progress 3 close "
         "done",
         3072},
        {"frame 2 rejected",
         {{2, {0xF0, 0x24, 0xF7}}},
         0,
         "open started peek 1 take 1 expect send*46 sent peek 2 reply progress 1 take 2 expect "
         "send*46 sent peek 3 reply close failed",
         2048},
        {"frame 2 unanswered",
         {{2, {}}},
         0,
         "open started peek 1 take 1 expect send*46 sent peek 2 reply progress 1 take 2 expect "
         "send*46 sent peek 3 reply close failed",
         2048},
        {"stop asked while frame 2 is answered",
         {},
         2,
         "open started peek 1 take 1 expect send*46 sent peek 2 reply progress 1 take 2 expect "
         "send*46 sent peek 3 reply progress 2 close failed",
         2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake and the log are declared before the engine, because the platform it owns refers
        // to both and must be destroyed first.
        FakeKeyboard fake;
        fake.replies = c.replies;
        EngineLog log;
        auto platform = std::make_unique<LoggedPlatform>(fake, log);
        // Keeps access to the platform after its pointer moves into the engine. The object itself
        // does not move, so the reference holds as long as the engine lives.
        LoggedPlatform& calls = *platform;
        FirmwareDownloader engine{std::move(platform)};
        calls.stopAtReply = c.stopAtReply;
        calls.engine = &engine;
        engine.setDevice({1, 0, 1, "Tavrin", false});
        LoggedFirmware firmware{dir.write("three.pkg", packageBytes(0x07F20000, sampleImage(3))),
                                log};
        LoggedListener reports{log};
        engine.setListener(&reports);
        engine.download(firmware);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(firmware.position(), c.position) << "a frame is taken only to be sent";
        // Ties the two ends together: as many frames reached the keyboard as were taken from the
        // firmware, 2048 / 1024 = 2 in the cases that end early.
        EXPECT_EQ(fake.frames.size(), static_cast<std::size_t>(c.position / 1024));
    }
}

// After the last reply the engine listens for a second one for a few of the download's round
// trips, never less than a few server periods, never more than a quarter second.
TEST_F(DownloaderTest, TheListeningAfterTheLastReplyFollowsTheRoundTrip) {
    using std::chrono::milliseconds;
    // Three round trips of 30 ms need at least 90 ms. Three of 100 ms would be 300 ms, above the
    // upper bound, so there both limits are the same and the wait must match exactly. With no
    // delay only the two general bounds apply.
    const struct {
        milliseconds roundTrip;
        milliseconds least;
        milliseconds most;
    } cases[] = {
        {milliseconds{0}, FirmwareDownloader::shortestLateReplyWait,
         FirmwareDownloader::lateReplyWait},
        {milliseconds{30}, milliseconds{90}, FirmwareDownloader::lateReplyWait},
        {milliseconds{100}, FirmwareDownloader::lateReplyWait, FirmwareDownloader::lateReplyWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roundTrip.count() << " ms a round trip");
        FakeKeyboard fake;
        EngineLog log;
        auto platform = std::make_unique<LoggedPlatform>(fake, log);
        LoggedPlatform& calls = *platform;
        calls.roundTrip = c.roundTrip;
        FirmwareDownloader engine{std::move(platform)};
        engine.setDevice({1, 0, 1, "Tavrin", false});
        PkgFirmware firmware{dir.write("three.pkg", packageBytes(0x07F20000, sampleImage(3)))};
        engine.download(firmware);
        EXPECT_EQ(engine.lastError(), "");
        ASSERT_FALSE(calls.waits.empty());
        // The last recorded wait is the one after the final reply; the assertion before it keeps
        // back() off an empty vector.
        EXPECT_GE(calls.waits.back(), c.least);
        EXPECT_LE(calls.waits.back(), c.most);
        // Three of the round trips the platform saw, within the bounds: a fixed wait fails here
        // whenever a round trip was quick.
        const auto rule = [](std::chrono::steady_clock::duration roundTrip) {
            // Rounding up keeps the wait from falling short of three round trips: 30.2 ms gives
            // 90.6, so 91 ms.
            return std::clamp(std::chrono::ceil<milliseconds>(3 * roundTrip),
                              FirmwareDownloader::shortestLateReplyWait,
                              FirmwareDownloader::lateReplyWait);
        };
        // The platform's measurement lies inside the engine's own, so it sets the lower limit. The
        // extra millisecond, added before tripling, allows for the engine's slightly longer
        // figure: a measured 30 ms permits a wait from 90 to 93 ms.
        EXPECT_GE(calls.waits.back(), rule(calls.longestExchange));
        EXPECT_LE(calls.waits.back(), rule(calls.longestExchange + milliseconds{1}));
    }
}

TEST_F(DownloaderTest, DevicesAreAskedForOnceAtConstruction) {
    // Set before the engine is built, since its constructor reads the list.
    keyboard.devices = {{2, 5, 6, "Olvane", false}, {1, 0, 0, "Tavrin", false}};
    engine(1);
    EXPECT_THAT(engine_->devices(), ElementsAreArray(keyboard.devices));
    download();
    // Counted after a complete download, so a second request made by the download itself would
    // show up here.
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Enumerate), 1u);
}

} // namespace
} // namespace tesseler::test
