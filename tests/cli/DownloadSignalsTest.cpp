// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// DownloadSignals with real signals sent to this process, in front of a real engine on a fake
// keyboard. Each test runs in a process of its own (gtest_discover_tests), with no other thread
// than the object's, so a signal sent to the process reaches that thread.
#include "DownloadSignals.h"

#include "CommandInterrupted.h"
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "ListenerRecorder.h"
#include "PackageBytes.h"
#include "TempFolder.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/PkgFirmware.h"

#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace tesseler::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The warnings' way out, read by the test.
class Pipe {
public:
    Pipe() {
        if (pipe(ends_) != 0)
            throw std::runtime_error("no pipe");
    }
    ~Pipe() {
        close(ends_[0]);
        close(ends_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writeEnd() const { return ends_[1]; }

    // Reads until `text` has come `times` times in all, or 20 s pass; everything read so far.
    std::string readUntil(const std::string& text, int times = 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{20};
        while (occurrences(text) < times && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{ends_[0], POLLIN, 0};
            if (poll(&readable, 1, 100) != 1)
                continue;
            char buffer[256];
            const ssize_t got = read(ends_[0], buffer, sizeof buffer);
            if (got > 0)
                text_.append(buffer, static_cast<std::size_t>(got));
        }
        return text_;
    }

    int occurrences(const std::string& text) const {
        int count = 0;
        for (auto at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1))
            ++count;
        return count;
    }

private:
    int ends_[2]{-1, -1};
    std::string text_;
};

bool blocked(int number) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, number) == 1;
}

void setAction(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

bool ignored(int number) {
    struct sigaction action {};
    sigaction(number, nullptr, &action);
    return action.sa_handler == SIG_IGN;
}

// An engine on a fake keyboard with a package of four blocks, its listener the signals object.
class DownloadSignalsTest : public testing::Test {
protected:
    DownloadSignalsTest() {
        // As a command started from a terminal, whatever the test runner was started with.
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            setAction(number, SIG_DFL);
    }

    FirmwareDownloader& engineFor(DownloadSignals& signals) {
        engine_ = std::make_unique<FirmwareDownloader>(std::make_unique<FakePlatform>(keyboard));
        engine_->setInputPort(0);
        engine_->setOutputPort(1);
        engine_->setFirmware(std::make_unique<PkgFirmware>(
            dir.write("p.pkg", packageBytes(0x07F20000, sampleImage(4)))));
        signals.watch(*engine_, progress);
        engine_->setListener(&signals);
        return *engine_;
    }

    // Waits until the stop the signal asked for shows; true when it did.
    static bool stopShows(const DownloadSignals& signals) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{20};
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                signals.checkStop();
            } catch (const CommandInterrupted&) {
                return true;
            }
            poll(nullptr, 0, 10);
        }
        return false;
    }

    TempFolder dir;
    FakeKeyboard keyboard;
    ListenerRecorder progress;
    Pipe messages;
    std::unique_ptr<FirmwareDownloader> engine_;
};

TEST_F(DownloadSignalsTest, StopAskedForWhileTheLoaderStartsLandsBeforeTheFirstFrame) {
    DownloadSignals signals{messages.writeEnd()};
    FirmwareDownloader& engine = engineFor(signals);
    ASSERT_TRUE(blocked(SIGINT));
    kill(getpid(), SIGINT);
    ASSERT_TRUE(stopShows(signals));

    // The engine itself has not heard of the stop, as when it was already waiting for the
    // loader's answer: the loader starts, and then no frame may follow.
    engine.download(*engine.firmware());
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Send), 0u);
    EXPECT_FALSE(keyboard.portsOpen);
    EXPECT_THAT(progress.events, ElementsAre("started 4096", "finished 0"));
    try {
        signals.checkOutcome();
        ADD_FAILURE() << "a stop before the first frame must end the command";
    } catch (const CommandInterrupted& stopped) {
        EXPECT_EQ(stopped.exitStatus(), 130);
        EXPECT_THAT(stopped.what(), HasSubstr("before the first frame; nothing was sent"));
        EXPECT_THAT(stopped.what(), HasSubstr("power off and power on"));
    }
}

TEST_F(DownloadSignalsTest, CtrlCAfterTheWindowWarnsAgainAndNeverStops) {
    {
        // No window at all: every Ctrl-C comes too late to confirm the one before.
        DownloadSignals signals{messages.writeEnd(), std::chrono::seconds{0}};
        FirmwareDownloader& engine = engineFor(signals);
        signals.downloadStarted(4096);
        const std::string warning = "stopping now would leave the keyboard half-written";
        for (int press = 1; press <= 3; ++press) {
            kill(getpid(), SIGINT);
            EXPECT_THAT(messages.readUntil(warning, press), HasSubstr("press Ctrl-C again"));
        }
        EXPECT_EQ(messages.occurrences(warning), 3);
        signals.downloadProgress(1024);
        EXPECT_FALSE(engine.stopRequested());
        signals.downloadFinished(true);
        EXPECT_NO_THROW(signals.checkOutcome());
    }
    // The command's thread gets its signals back.
    EXPECT_FALSE(blocked(SIGINT));
    EXPECT_FALSE(blocked(SIGTERM));
    EXPECT_FALSE(blocked(SIGHUP));
}

TEST_F(DownloadSignalsTest, WhatTheCommandWasStartedWithIgnoredStaysIgnored) {
    // A background job of a script ignores SIGINT; nohup ignores SIGHUP.
    setAction(SIGINT, SIG_IGN);
    setAction(SIGHUP, SIG_IGN);
    {
        DownloadSignals signals{messages.writeEnd()};
        FirmwareDownloader& engine = engineFor(signals);
        signals.downloadStarted(4096);
        kill(getpid(), SIGINT);
        kill(getpid(), SIGHUP);
        kill(getpid(), SIGTERM);
        // Taken in order of their numbers: SIGINT and SIGHUP were passed over by then.
        const std::string said = messages.readUntil("stopping after the current frame");
        EXPECT_THAT(said, testing::Not(HasSubstr("Ctrl-C")));
        EXPECT_THAT(said, HasSubstr("stopping after the current frame"));
        signals.downloadProgress(1024);
        EXPECT_TRUE(engine.stopRequested());
    }
    EXPECT_TRUE(ignored(SIGINT));
    EXPECT_TRUE(ignored(SIGHUP));
    EXPECT_FALSE(blocked(SIGHUP));
}

} // namespace
} // namespace tesseler::test
