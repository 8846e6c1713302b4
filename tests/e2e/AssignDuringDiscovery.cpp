// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AssignDuringDiscovery.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "presets/PresetStore.h"
#include "presets/UserFolderLock.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drops the first 16 bytes and returns the rest. A file of 16 bytes or fewer gives an empty
// result, so the iterator arithmetic never runs past the end.
Bytes imageOf(const std::filesystem::path& package) {
    Bytes bytes = fileBytes(package);
    return bytes.size() < 16 ? Bytes{} : Bytes(bytes.begin() + 16, bytes.end());
}

// A missing file reads as empty text, so the polling below can start before the child's output
// file exists.
std::string textOf(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? fileText(file) : std::string{};
}

} // namespace

// A failed ASSERT returns from this function alone: the caller carries on, and a return before the
// download has ended leaves stopKeyboard uncalled.
void checkAnAssignDuringDiscoveryIsSentAndNeverUndone(
    const std::filesystem::path& cli, const std::filesystem::path& dir, const std::string& keyboard,
    const std::function<std::vector<std::uint8_t>()>& stopKeyboard) {
    const auto userFolder = dir / "user";
    std::filesystem::create_directories(userFolder);
    const auto userPackage = userFolder / "modified.bin";
    const Bytes factoryImage = imageOf(TESSELER_EMBEDDED_PACKAGE_FILE);
    // This temporary is destroyed at the end of the statement, before the lock is taken on the
    // next line.
    PresetStore{userFolder}; // the user package file, as any first command makes it
    // Shared ownership lets the store below work under the lock that is already held here.
    auto held = std::shared_ptr<UserFolderLock>(UserFolderLock::take(userFolder));

    ChildProcess::Options options;
    options.out = ChildProcess::Output::toFile(dir / "download.out");
    options.err = ChildProcess::Output::toFile(dir / "download.err");
    options.stopSignal = SIGTERM; // a JACK client is ended gently, never killed
    ChildProcess download{
        cli, {"--user-folder", userFolder.string(), "--verbose", "download"}, options};
    // The first identity request of the run is discovery's.
    const std::string asked = "-> " + keyboard + ": F0 7E 00 06 01 F7";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{2};
    // The trace appears only because the child runs with --verbose. An early exit or two minutes
    // without the request ends the wait with the trace as the message.
    while (textOf(dir / "download.err").find(asked) == std::string::npos) {
        ASSERT_TRUE(download.running()) << textOf(dir / "download.err");
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << textOf(dir / "download.err");
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    {
        // The block destroys this store before held.reset(), so no share of the lock can outlast
        // it here.
        PresetStore assign{userFolder, held};
        const PresetEntry from = PresetStore::findBySlot(assign.factory(), 0, 5);
        PresetStore::assignSlot(assign.modified(), 7, 1, from.offset, from.size);
        ASSERT_TRUE(assign.writeUserPackage().written());
    }
    // Read while the lock is still held, so that a later write by the download would show as a
    // difference.
    const Bytes assigned = fileBytes(userPackage);
    held.reset();

    const auto status = download.wait(std::chrono::minutes{10});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << textOf(dir / "download.err").substr(0, 4000);
    const Bytes received = stopKeyboard();
    EXPECT_TRUE(fileBytes(userPackage) == assigned) << "the download wrote nothing";
    const PresetStore after{userFolder};
    EXPECT_EQ(PresetStore::findBySlot(after.modified(), 7, 1).offset,
              PresetStore::findBySlot(after.factory(), 0, 5).offset);
    const Bytes sent = imageOf(userPackage);
    // Without this, an assign that changed nothing would let the next check pass for a download of
    // the factory arrangement.
    EXPECT_TRUE(sent != factoryImage);
    EXPECT_TRUE(received == sent) << "the keyboard got the arrangement with the assign";
}

} // namespace tesseler::test
