// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

// The download engine's behaviour against a keyboard, run on any implementation of
// FirmwareDownloader::Platform. Include this header in exactly one .cpp of a test executable
// and instantiate the suite with a factory for your keyboard:
//
//   INSTANTIATE_TEST_SUITE_P(Midi, DownloaderContract,
//                            testing::Values(tesseler::test::KeyboardKind{"Sim", makeSimKeyboard}),
//                            tesseler::test::keyboardKindName);
//
// where makeSimKeyboard(const KeyboardScript&) starts a keyboard that behaves as scripted and
// returns it as a KeyboardUnderTest. The package it is sent is small (8 blocks), so a run over a
// real transport stays short; one case waits for one frame time-out.

#include "ListenerRecorder.h"
#include "PackageBytes.h"
#include "TempFolder.h"
#include "firmware/DownloadDevice.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/PkgFirmware.h"
#include "firmware/ProductResetException.h"

#include <cstdint>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tesseler::test {

// How the keyboard under test is to behave. Frames are counted from 1.
struct KeyboardScript {
    // Silent: never answers the loader request; Late: answers it after the platform's wait.
    enum class Loader { Ready, NotReady, ResetFirst, Silent, Late };
    Loader loader = Loader::Ready;
    int rejectFrame = 0; // 0: none
    std::uint8_t rejectStatus = 0;
    int silentFrame = 0; // 0: none; that frame gets no reply at all
    int replyCopies = 1; // every loader and frame reply this many times
};

// A keyboard set up as scripted, and the platform that reaches it.
class KeyboardUnderTest {
public:
    virtual ~KeyboardUnderTest() = default;
    // The platform for one engine; called once per test.
    virtual std::unique_ptr<FirmwareDownloader::Platform> makePlatform() = 0;
    // The entry the platform's discovery must list for this keyboard.
    virtual DownloadDevice device() const = 0;
    // The data bytes of every frame the keyboard accepted, in order. Asked after the engine
    // (and so the platform) is gone.
    virtual std::vector<std::uint8_t> acceptedData() = 0;
};

struct KeyboardKind {
    std::string name;
    std::function<std::unique_ptr<KeyboardUnderTest>(const KeyboardScript&)> make;
};

inline std::string keyboardKindName(const testing::TestParamInfo<KeyboardKind>& info) {
    return info.param.name;
}

class DownloaderContract : public testing::TestWithParam<KeyboardKind> {
protected:
    static constexpr std::size_t blocks = 8;
    // Three blocks below an erase boundary, so frames of both lengths go out.
    static constexpr std::uint32_t base = 0x07F20000 - 3 * 1024;
    static constexpr std::int32_t total = blocks * 1024;

    struct Outcome {
        std::vector<std::string> events;
        std::int32_t position = 0; // the firmware's position afterwards
        std::string lastError;
        std::vector<std::uint8_t> accepted;
    };

    // Sends the sample package to a keyboard scripted so, and reports what came of it.
    Outcome run(const KeyboardScript& script) {
        auto keyboard = GetParam().make(script);
        Outcome outcome;
        {
            FirmwareDownloader engine(keyboard->makePlatform());
            const auto devices = engine.devices();
            EXPECT_THAT(devices, testing::Contains(keyboard->device()));
            engine.setDevice(keyboard->device());
            engine.setFirmware(std::make_unique<PkgFirmware>(packagePath()));
            ListenerRecorder listener;
            engine.setListener(&listener);
            try {
                engine.download(*engine.firmware());
            } catch (const ProductResetException&) {
                listener.events.push_back("reset");
            } catch (const LoaderUnansweredException&) {
                listener.events.push_back("loader unanswered");
            }
            engine.setListener(nullptr);
            outcome.events = listener.events;
            outcome.position = engine.firmware()->position();
            outcome.lastError = engine.lastError();
        }
        outcome.accepted = keyboard->acceptedData();
        return outcome;
    }

    std::vector<std::uint8_t> imagePrefix(std::size_t frames) const {
        return {image.begin(), image.begin() + static_cast<long>(frames * 1024)};
    }

    std::filesystem::path packagePath() {
        return dir.write("sample.pkg", packageBytes(base, image));
    }

    TempFolder dir;
    std::vector<std::uint8_t> image = sampleImage(blocks, 7);
};

TEST_P(DownloaderContract, KeyboardThatAcceptsEveryFrameGetsTheWholeImage) {
    const auto outcome = run({});
    EXPECT_EQ(outcome.events, ListenerRecorder::expected(total, blocks, true));
    EXPECT_EQ(outcome.position, total);
    EXPECT_EQ(outcome.lastError, "");
    EXPECT_EQ(outcome.accepted, image);
}

TEST_P(DownloaderContract, RejectedFrameEndsTheDownloadWithItsStatusText) {
    const struct {
        std::uint8_t status;
        const char* text;
    } cases[] = {
        {KeyboardSettings::errCrc, "ERR_CRC"},
        {KeyboardSettings::errCode, "ERR_CODE"},
        {KeyboardSettings::errLen, "ERR_LEN"},
        {KeyboardSettings::errEof, "ERR_EOF"},
        {KeyboardSettings::errVerify, "ERR_VERIFY"},
        {KeyboardSettings::errErase, "ERR_ERASE"},
        {KeyboardSettings::errReset, "ERR_RESET"},
        {0x26, "Other: "},
        {0x00, "Other: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int{c.status});
        KeyboardScript script;
        script.rejectFrame = 3;
        script.rejectStatus = c.status;
        const auto outcome = run(script);
        EXPECT_EQ(outcome.events, ListenerRecorder::expected(total, 2, false));
        EXPECT_EQ(outcome.position, 3 * 1024) << "no frame is taken after the rejected one";
        EXPECT_EQ(outcome.lastError, c.text);
        EXPECT_EQ(outcome.accepted, imagePrefix(2));
    }
}

TEST_P(DownloaderContract, SilentKeyboardEndsTheDownloadAtThatFrame) {
    KeyboardScript script;
    script.silentFrame = 5;
    const auto outcome = run(script);
    EXPECT_EQ(outcome.events, ListenerRecorder::expected(total, 4, false));
    EXPECT_EQ(outcome.position, 5 * 1024) << "frame 6 is never taken";
    EXPECT_EQ(outcome.lastError, "No reply");
    EXPECT_EQ(outcome.accepted, imagePrefix(4));
}

// One reply per frame: a repeated reply is a broken dialogue, never an acceptance, also when the
// last frame's true answer is a rejection that comes behind a copy of the one before.
TEST_P(DownloaderContract, RepeatedRepliesFailTheDownload) {
    const struct { int rejectFrame; } cases[] = {{0}, {static_cast<int>(blocks)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rejected frame " << c.rejectFrame);
        KeyboardScript script;
        script.replyCopies = 2;
        script.rejectFrame = c.rejectFrame;
        script.rejectStatus = KeyboardSettings::errVerify;
        const auto outcome = run(script);
        ASSERT_FALSE(outcome.events.empty());
        EXPECT_EQ(outcome.events.back(), "finished 0");
        EXPECT_EQ(outcome.lastError, "the keyboard answered twice");
    }
}

TEST_P(DownloaderContract, LoaderThatDoesNotStartSendsNothingAndReportsNothing) {
    KeyboardScript script;
    script.loader = KeyboardScript::Loader::NotReady;
    const auto outcome = run(script);
    EXPECT_THAT(outcome.events, testing::IsEmpty());
    EXPECT_EQ(outcome.position, 0);
    EXPECT_THAT(outcome.accepted, testing::IsEmpty());
}

// The loader request went out: a keyboard that answered it too late, or whose answer was lost,
// waits in its loader, so the caller must hear that it got no answer, not that the loader did
// not start.
TEST_P(DownloaderContract, LoaderWithoutAnAnswerInTimeReachesTheCaller) {
    for (const auto loader : {KeyboardScript::Loader::Silent, KeyboardScript::Loader::Late}) {
        SCOPED_TRACE(loader == KeyboardScript::Loader::Silent ? "silent" : "late");
        KeyboardScript script;
        script.loader = loader;
        const auto outcome = run(script);
        EXPECT_THAT(outcome.events, testing::ElementsAre("loader unanswered"));
        EXPECT_EQ(outcome.position, 0);
        EXPECT_THAT(outcome.accepted, testing::IsEmpty());
    }
}

TEST_P(DownloaderContract, KeyboardThatMustBeResetReachesTheCaller) {
    KeyboardScript script;
    script.loader = KeyboardScript::Loader::ResetFirst;
    const auto outcome = run(script);
    EXPECT_THAT(outcome.events, testing::ElementsAre("reset"));
    EXPECT_EQ(outcome.position, 0);
    EXPECT_THAT(outcome.accepted, testing::IsEmpty());
}

} // namespace tesseler::test
