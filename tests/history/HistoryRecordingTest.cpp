// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "FileContents.h"
#include "TempFolder.h"
#include "download/DownloadPreparation.h"
#include "firmware/ProductResetException.h"
#include "history/KeyboardHistory.h"
#include "presets/PresetStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using testing::HasSubstr;
using Ending = DownloadOutcome::Ending;

// Asks the engine to stop once `frames` frames were accepted, as Ctrl-C twice or SIGTERM does.
class StopAfter final : public DownloadProgressListener {
public:
    // Keeps a reference, so the engine must outlive the listener. In downloadTo the engine is
    // declared before the stopper and is therefore destroyed after it.
    StopAfter(FirmwareDownloader& engine, std::int32_t frames) : engine_(engine), frames_(frames) {}
    void downloadStarted(std::int32_t) override {
        // Zero is handled at the start, because a stop asked for from a progress call could come
        // after a frame was sent.
        if (frames_ == 0)
            engine_.requestStop(); // the loader is ready, no frame has gone out
    }
    void downloadProgress(std::int32_t done) override {
        // `done` is compared in bytes, 1024 to a frame: with frames_ at 2 the stop is asked for
        // once it reaches 2048. A later call that still satisfies the comparison asks again.
        if (done >= frames_ * 1024)
            engine_.requestStop();
    }
    void downloadFinished(bool) override {}

private:
    FirmwareDownloader& engine_;
    std::int32_t frames_;
};

class HistoryRecordingTest : public testing::Test {
protected:
    // Must stay ahead of the two paths: members are initialised in declaration order, and both
    // initialisers call dir.path().
    TempFolder dir;
    const std::filesystem::path userFolder = dir.path() / "user";
    const std::filesystem::path locks = dir.path() / "locks";

    // One download of the user's arrangement (7:1 playing 0:5) to a fake keyboard scripted by
    // `script`, through the preparation every download takes; what the recorder said.
    std::shared_ptr<HistoryRecorder> downloadTo(const std::string& name,
                                                const std::function<void(FakeKeyboard&)>& script,
                                                std::optional<std::int32_t> stopAfter = {}) {
        FakeKeyboard keyboard;
        keyboard.devices = {DownloadDevice{1, 0, 0, name, false}};
        script(keyboard);
        FirmwareDownloader engine{std::make_unique<FakePlatform>(keyboard)};
        PresetStore store(userFolder);
        // The program is looked up in the factory arrangement, then its offset and size are put
        // into slot 7:1 of the modified one, so the store already holds an edit when the download
        // is prepared.
        const PresetEntry program = PresetStore::findBySlot(store.factory(), 0, 5);
        PresetStore::assignSlot(store.modified(), 7, 1, program.offset, program.size);
        auto prepared = DownloadPreparation::prepare(store, engine, engine.devices().front(), locks,
                                                     DownloadPreparation::Sending::arrangementShown,
                                                     "/home/me/live.tessel");
        EXPECT_FALSE(prepared.refusal);
        // Declared outside the `if` so that the listener lives through download(). It is destroyed
        // at the end of the function, after setListener(nullptr) has withdrawn it from the engine.
        std::unique_ptr<StopAfter> stopper;
        if (stopAfter) {
            stopper = std::make_unique<StopAfter>(engine, *stopAfter);
            engine.setListener(stopper.get());
        }
        // A request to reset the keyboard first arrives as this exception and is one of the
        // endings under test. An exception of another type passes through and fails the test.
        try {
            engine.download(*engine.firmware());
        } catch (const ProductResetException&) {
        }
        engine.setListener(nullptr);
        // Copied after the download for the caller to compare with the recorded slots; each call
        // replaces the copy of the one before.
        sent = store.modified().entries;
        // The shared pointer keeps the recorder alive when the engine, store and keyboard of this
        // call are gone, so callers can still ask it what was recorded.
        return prepared.recorder;
    }

    std::vector<PresetEntry> sent;
};

// Every download that sent its first frame is recorded with what it sent and how it ended; one
// that sent nothing is not.
TEST_F(HistoryRecordingTest, EveryDownloadThatSentAFrameIsRecordedAsItEnded) {
    // `outcome` is looked at only when `recorded` is true, so the cases that leave no record carry
    // an empty one.
    struct Case {
        const char* what;
        std::function<void(FakeKeyboard&)> script;
        std::optional<std::int32_t> stopAfter;
        bool recorded;
        DownloadOutcome outcome;
    };
    // An outcome lists the ending, the frames in all, the frames accepted, the keyboard's status
    // if it gave one, and a text. Frames count from 1: a refusal at frame 3 leaves 2 accepted. A
    // failure to send frame 1 leaves 0 and is still recorded, unlike a stop before that frame.
    const Case cases[] = {
        {"complete", [](FakeKeyboard&) {}, {}, true, {Ending::complete, 896, 896, {}, ""}},
        {"frame 3 refused with ERR_VERIFY",
         [](FakeKeyboard& k) {
             // The reply carries one status byte between F0 and F7, the bytes that open and close
             // a MIDI system exclusive message. That 0x24 is the status expected in the outcome.
             k.replies[3] = {0xF0, 0x24, 0xF7};
         },
         {},
         true,
         {Ending::failed, 896, 2, 0x24, "ERR_VERIFY"}},
        {"frame 5 unanswered",
         [](FakeKeyboard& k) { k.replies[5] = {}; },
         {},
         true,
         {Ending::failed, 896, 4, {}, "No reply"}},
        {"the first frame's sending failed",
         [](FakeKeyboard& k) { k.failingSend = 1; },
         {},
         true,
         {Ending::failed, 896, 0, {}, "Sending failed"}},
        {"stopped after 2 frames",
         [](FakeKeyboard&) {},
         2,
         true,
         {Ending::stopped, 896, 2, {}, "stopped on request"}},
        {"stopped before the first frame", [](FakeKeyboard&) {}, 0, false, {}},
        {"the loader did not start",
         [](FakeKeyboard& k) { k.loader = FakeKeyboard::Loader::NotReady; },
         {},
         false,
         {}},
        {"the keyboard asked to be reset first",
         [](FakeKeyboard& k) { k.loader = FakeKeyboard::Loader::ResetFirst; },
         {},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, downloads of earlier cases would stay in the file, and a case that expects
        // no keyboards would find one.
        std::filesystem::remove(userFolder / KeyboardHistory::fileName);
        const auto recorder = downloadTo("Fake Tavrin", c.script, c.stopAfter);
        ASSERT_TRUE(recorder);
        EXPECT_EQ(recorder->recorded(), c.recorded);
        EXPECT_FALSE(recorder->problem());
        // Read through a new object, so the checks see what reached the file and not what the
        // recorder remembers.
        const auto contents = KeyboardHistory(userFolder).read();
        // A case without a record ends here, since the checks below index the first keyboard and
        // take its last download.
        if (!c.recorded) {
            EXPECT_TRUE(contents.keyboards.empty());
            continue;
        }
        ASSERT_EQ(contents.keyboards.size(), 1u);
        const HistoryEntry& entry = contents.keyboards[0].last();
        EXPECT_EQ(entry.keyboard, "Fake Tavrin");
        EXPECT_EQ(entry.model, 1);
        EXPECT_EQ(entry.outcome, c.outcome);
        EXPECT_EQ(entry.file, "/home/me/live.tessel");
        EXPECT_EQ(entry.slots, sent) << "the arrangement sent, 7:1 playing 0:5 included";
        EXPECT_EQ(contents.keyboards[0].halfWritten(), c.outcome.halfWritten());
    }
}

// The history is the download's servant: a damaged one is set aside and the download recorded
// in a new one; one that cannot be written leaves the download as it went.
TEST_F(HistoryRecordingTest, AHistoryInTroubleNeverHoldsUpADownload) {
    // userFolder is only a path until now; the folder has to exist before a file can be put into
    // it.
    std::filesystem::create_directories(userFolder);
    writeBytes(userFolder / KeyboardHistory::fileName, {'n', 'o', 't'});
    auto recorder = downloadTo("Fake Tavrin", [](FakeKeyboard&) {});
    EXPECT_TRUE(recorder->recorded());
    ASSERT_TRUE(recorder->problem());
    EXPECT_THAT(*recorder->problem(), HasSubstr("was damaged"));
    // Reads the new history back: it holds the download just made, which was complete, so the
    // keyboard is not half written.
    EXPECT_FALSE(KeyboardHistory(userFolder).read().keyboards[0].halfWritten());

    std::filesystem::remove(userFolder / KeyboardHistory::fileName);
    // A directory under the history's own name keeps a file from being written there. Unlike
    // removed write permission, this also holds for an administrator's account.
    std::filesystem::create_directory(userFolder / KeyboardHistory::fileName);
    recorder = downloadTo("Fake Tavrin", [](FakeKeyboard&) {});
    EXPECT_FALSE(recorder->recorded());
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(recorder->problem());
    EXPECT_THAT(*recorder->problem(), HasSubstr("not recorded"));
}

} // namespace
} // namespace tesseler::test
