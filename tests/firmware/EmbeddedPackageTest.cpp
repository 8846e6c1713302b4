// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FakeKeyboard.h"
#include "FakePlatform.h"
#include "ListenerRecorder.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/PkgFirmware.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

// Checks one package file, whose path the build supplies as a macro, first by walking its frames
// directly and then by downloading it through the engine to a fake keyboard. The walk pins down
// size, frame lengths and erase positions. The download expects the same 896 frames on the wire
// and compares the data the keyboard accepted with the package's image.
const char* const embeddedPackage = TESSELER_EMBEDDED_PACKAGE_FILE;

TEST(EmbeddedPackageTest, WalksAs896FramesWithAnEraseRecordEvery128) {
    PkgFirmware firmware(embeddedPackage);
    EXPECT_EQ(firmware.baseAddress(), 0x07F20000u);
    EXPECT_EQ(firmware.size(), 0xE0000);
    EXPECT_EQ(firmware.position(), 0);

    std::vector<std::size_t> lengths;
    std::vector<int> erasing;
    std::vector<std::uint8_t> firstBytes[2];
    while (firmware.hasNextFrame()) {
        const auto frame = firmware.nextFrame();
        const int index = static_cast<int>(lengths.size());
        if (index < 2)
            firstBytes[index] = {frame->bytes().begin(), frame->bytes().begin() + 2};
        if ((*frame)[6] == FirmwareFrame::eraseOpcode)
            erasing.push_back(index);
        lengths.push_back(frame->size());
    }
    EXPECT_EQ(lengths.size(), 896u);
    EXPECT_EQ(firmware.position(), 0xE0000);
    // An erase record covers 128 frames of 1024 data bytes, 0x20000 in all, so 0xE0000 bytes need
    // seven of them.
    EXPECT_THAT(erasing, testing::ElementsAre(0, 128, 256, 384, 512, 640, 768));
    EXPECT_EQ(lengths[0], 1055u);
    EXPECT_EQ(lengths[1], 1048u);
    EXPECT_EQ(lengths[128], 1055u);
    // The length field is big-endian and leaves out its own two bytes: 1055 - 2 = 0x041D, 1048 - 2
    // = 0x0416.
    EXPECT_THAT(firstBytes[0], testing::ElementsAre(0x04, 0x1D));
    EXPECT_THAT(firstBytes[1], testing::ElementsAre(0x04, 0x16));
}

TEST(EmbeddedPackageTest, KeyboardThatAcceptsEverythingGetsEveryFrameInOrder) {
    FakeKeyboard keyboard;
    ListenerRecorder listener;
    auto firmware = std::make_unique<PkgFirmware>(embeddedPackage);
    // Taken before the move below, which leaves the local pointer null.
    const auto image = firmware->image();
    FirmwareDownloader engine(std::make_unique<FakePlatform>(keyboard));
    engine.setInputPort(1);
    engine.setOutputPort(2);
    engine.setFirmware(std::move(firmware));
    engine.setListener(&listener);
    engine.download(*engine.firmware());

    EXPECT_EQ(listener.events, ListenerRecorder::expected(917504, 896, true));
    std::string expected = "enumerate open";
    for (int i = 0; i < 896; ++i)
        expected += " expectReply send*46 receiveReply";
    expected += " close";
    EXPECT_EQ(keyboard.callSummary(), expected);
    EXPECT_FALSE(keyboard.wireFault);
    EXPECT_EQ(keyboard.acceptedData, image);
}

} // namespace
} // namespace tesseler::test
