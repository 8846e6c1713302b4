// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "download/DownloadPreparation.h"

#include "FakeKeyboard.h"
#include "FileContents.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Sending = DownloadPreparation::Sending;

// The fake keyboard's platform, with something that happens while the keyboards are looked for.
class PlatformWithDiscovery final : public FirmwareDownloader::Platform {
public:
    PlatformWithDiscovery(FakeKeyboard& keyboard, std::function<void()> duringDiscovery)
        : keyboard_(keyboard), duringDiscovery_(std::move(duringDiscovery)) {}

    std::vector<DownloadDevice> enumerateDevices() override {
        duringDiscovery_();
        return keyboard_.enumerateDevices();
    }
    bool open(const DownloadDevice& device) override { return keyboard_.open(device); }
    void close() override { keyboard_.close(); }
    void expectReply() override { keyboard_.expectReply(); }
    bool send(const Bytes& message) override { return keyboard_.send(message); }
    Bytes receiveReply() override { return keyboard_.receiveReply(); }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds) override {
        return keyboard_.unexpectedReply();
    }
    bool confirm(const DownloadDevice& device) override { return keyboard_.confirm(device); }

private:
    FakeKeyboard& keyboard_;
    std::function<void()> duringDiscovery_;
};

class DownloadPreparationTest : public ::testing::Test {
protected:
    TempFolder dir;
    const std::filesystem::path userFolder = dir.path() / "user";
    const std::filesystem::path locks = dir.path() / "locks";
    FakeKeyboard keyboard;

    DownloadPreparationTest() {
        keyboard.devices = {DownloadDevice{2, 0, 0, "Fake Olvane", false}};
    }

    std::filesystem::path userPackage() const {
        return userFolder / PresetStore::userPackageFileName;
    }
    Bytes imageOnDisk() const {
        const Bytes bytes = fileBytes(userPackage());
        return {bytes.begin() + 16, bytes.end()};
    }
    // What `tesseler assign BANK:PROGRAM FROM_BANK:FROM_PROGRAM` does: its own store, its own
    // write.
    void assign(std::int32_t bank, std::int32_t program, std::int32_t fromBank,
                std::int32_t fromProgram) const {
        PresetStore other(userFolder);
        const PresetEntry from = PresetStore::findBySlot(other.factory(), fromBank, fromProgram);
        PresetStore::assignSlot(other.modified(), bank, program, from.offset, from.size);
        ASSERT_TRUE(other.writeUserPackage().written());
    }
};

// `tesseler assign 7:1 0:5` lands while a download looks for keyboards; the store the download
// holds was read before. The command sends the file as it is once the keyboard is chosen and
// writes nothing; the window sends (and writes) the arrangement it shows, which it settled with
// the file before, asking the user.
TEST_F(DownloadPreparationTest, AnAssignDuringDiscoveryIsSentByTheCommandAndNeverUndone) {
    struct Case {
        const char* who;
        Sending sending;
        bool assignSent; // else the store's own arrangement is
    };
    for (const Case c : {Case{"command", Sending::fileOnDisk, true},
                         Case{"window", Sending::arrangementShown, false}}) {
        SCOPED_TRACE(c.who);
        std::filesystem::remove_all(userFolder);
        PresetStore store(userFolder);
        keyboard = FakeKeyboard{};
        keyboard.devices = {DownloadDevice{2, 0, 0, "Fake Olvane", false}};
        Bytes afterAssign;
        FirmwareDownloader engine{std::make_unique<PlatformWithDiscovery>(keyboard, [&] {
            assign(7, 1, 0, 5);
            afterAssign = fileBytes(userPackage());
        })};
        ASSERT_EQ(engine.devices().size(), 1u);

        const auto prepared =
            DownloadPreparation::prepare(store, engine, engine.devices().front(), locks, c.sending);
        ASSERT_FALSE(prepared.refusal) << prepared.refusal->text;
        engine.download(*engine.firmware());
        ASSERT_EQ(keyboard.acceptedData.size(), 896u * 1024u);
        EXPECT_TRUE(keyboard.acceptedData == imageOnDisk()) << "what is sent is the file";

        const PresetStore after(userFolder);
        const PresetEntry program5 = PresetStore::findBySlot(after.factory(), 0, 5);
        const bool assignInFile =
            PresetStore::findBySlot(after.modified(), 7, 1).offset == program5.offset;
        EXPECT_EQ(assignInFile, c.assignSent);
        if (c.sending == Sending::fileOnDisk) {
            EXPECT_TRUE(fileBytes(userPackage()) == afterAssign) << "the command writes nothing";
            EXPECT_EQ(store.modified(), after.modified()) << "its store took what it sent";
        }
    }
}

// A file damaged while the command looked for keyboards is set aside and replaced, carrying over
// its own slots (the assign made meanwhile included), and nothing is sent.
TEST_F(DownloadPreparationTest, AFileDamagedDuringDiscoveryIsNeverSentAndKeepsItsSlots) {
    PresetStore store(userFolder);
    FirmwareDownloader engine{std::make_unique<PlatformWithDiscovery>(keyboard, [&] {
        assign(7, 1, 0, 5);
        Bytes bytes = fileBytes(userPackage());
        bytes[1000] ^= 0xFF; // outside the directory: not the factory image any more
        writeBytes(userPackage(), bytes);
    })};
    const auto prepared = DownloadPreparation::prepare(store, engine, engine.devices().front(),
                                                       locks, Sending::fileOnDisk);
    ASSERT_TRUE(prepared.refusal);
    EXPECT_EQ(prepared.refusal->kind, DownloadPreparation::Refusal::Kind::PackageBad);
    EXPECT_THAT(prepared.refusal->text, testing::HasSubstr("nothing was sent"));
    EXPECT_FALSE(prepared.lock);
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Open), 0u);
    EXPECT_EQ(keyboard.count(FakeKeyboard::Kind::Confirm), 0u);

    const PresetStore after(userFolder);
    EXPECT_FALSE(after.replacedUserPackage()) << "the fresh file is sound";
    EXPECT_EQ(PresetStore::findBySlot(after.modified(), 7, 1).offset,
              PresetStore::findBySlot(after.factory(), 0, 5).offset);
}

} // namespace
} // namespace tesseler::test
