// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SimulatedKeyboardProcess.h"
#include "firmware/KeyboardGoneException.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tesseler::test {
namespace {

// What changes among the devices, and when: between discovery and the confirmation, or between
// the confirmation and the opening of the ports for the loader request.
enum class Shift { deviceBeforeAppears, deviceBeforeVanishes, sameNameReplaces };
enum class Moment { afterDiscovery, afterConfirmation };

struct ShiftCase {
    const char* name;
    Shift shift;
    Moment moment;
};

void PrintTo(const ShiftCase& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<std::string> keyboard = {"--identity", "normal"};
const std::vector<std::string> silent = {"--identity", "none"};

std::optional<DownloadDevice> named(const std::vector<DownloadDevice>& devices,
                                    const std::string& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const DownloadDevice& d) { return d.name == name; });
    return found == devices.end() ? std::nullopt : std::optional{*found};
}

std::string inputAt(std::int32_t index) {
    const auto names = MidiInput::deviceNames();
    return index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? names[static_cast<std::size_t>(index)]
               : std::string{};
}

class PortShift : public testing::TestWithParam<ShiftCase> {};

// The devices: "Bench Keys" is chosen, "Zed Keys" comes after it, and a silent device
// comes, goes, or the keyboard is replaced by one of its name. JACK lists ports by number, and a
// number freed is given to the next port registered: so a device started later can stand before
// the keyboard. Whatever shifts, only the confirmed keyboard may get a loader request.
TEST_P(PortShift, OnlyTheConfirmedKeyboardIsEverAskedToStartItsLoader) {
    const auto row = GetParam();
    // Numbers before the keyboard's, freed once our own ports exist, for a device to take.
    auto filler = std::make_unique<SimulatedKeyboardProcess>(silent, "Filler");
    std::unique_ptr<SimulatedKeyboardProcess> before;
    if (row.shift == Shift::deviceBeforeVanishes)
        before = std::make_unique<SimulatedKeyboardProcess>(silent, "Aaa Synth");
    auto bench = std::make_unique<SimulatedKeyboardProcess>(keyboard, "Bench Keys");
    SimulatedKeyboardProcess zed{keyboard, "Zed Keys"};

    MidiFirmwareDownloader platform;
    platform.enumerateDevices(); // our client's ports are made here, after the devices'
    ASSERT_EQ(filler->stop(), 0);
    filler.reset();
    const auto chosen = named(platform.enumerateDevices(), "Bench Keys");
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(named(platform.enumerateDevices(), "Zed Keys"));

    std::unique_ptr<SimulatedKeyboardProcess> replacement;
    bool shifted = true;
    const auto shift = [&] {
        switch (row.shift) {
        case Shift::deviceBeforeAppears:
            before = std::make_unique<SimulatedKeyboardProcess>(silent, "Aaa Synth");
            break;
        case Shift::deviceBeforeVanishes:
            ASSERT_EQ(before->stop(), 0);
            break;
        case Shift::sameNameReplaces:
            ASSERT_EQ(bench->stop(), 0);
            replacement = std::make_unique<SimulatedKeyboardProcess>(keyboard, "Bench Keys");
            break;
        }
        // The listed index now names another device, or a new port of the keyboard's name
        // stands there. PipeWire lists a client's going a moment later than jackd, and lists in
        // an order of its own: there the index may never move.
        if (row.shift != Shift::sameNameReplaces)
            shifted = waitUntil([&] { return inputAt(chosen->inputPort) != "Bench Keys"; },
                                std::chrono::seconds{5});
    };

    bool confirmed = false;
    bool opened = false;
    bool gone = false;
    if (row.moment == Moment::afterDiscovery)
        shift();
    if (!shifted)
        GTEST_SKIP() << "the listing's indexes did not move on this server (PipeWire lists in "
                        "an order of its own): there is no shift to test";
    confirmed = platform.confirm(*chosen);
    if (row.moment == Moment::afterConfirmation)
        shift();
    if (!shifted)
        GTEST_SKIP() << "the listing's indexes did not move on this server (PipeWire lists in "
                        "an order of its own): there is no shift to test";
    if (confirmed) {
        try {
            opened = platform.open(*chosen);
        } catch (const KeyboardGoneException&) {
            gone = true;
        }
        platform.close();
    }

    if (row.shift == Shift::sameNameReplaces) {
        EXPECT_TRUE(!confirmed || gone) << "a keyboard replaced is never sent to";
        EXPECT_FALSE(opened);
        ASSERT_EQ(replacement->stop(), 0);
        EXPECT_EQ(replacement->count("identity_requests"), 0u);
        EXPECT_EQ(replacement->count("loader_requests"), 0u);
    } else {
        EXPECT_TRUE(confirmed);
        EXPECT_TRUE(opened) << "other devices coming and going do not matter";
        ASSERT_EQ(bench->stop(), 0);
        EXPECT_EQ(bench->count("loader_requests"), 1u);
    }
    ASSERT_EQ(zed.stop(), 0);
    EXPECT_EQ(zed.count("loader_requests"), 0u);
    if (before) {
        ASSERT_EQ(before->stop(), 0);
        EXPECT_EQ(before->count("loader_requests"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jack, PortShift,
    testing::Values(
        ShiftCase{"AppearsBeforeConfirmation", Shift::deviceBeforeAppears, Moment::afterDiscovery},
        ShiftCase{"AppearsBeforeOpening", Shift::deviceBeforeAppears, Moment::afterConfirmation},
        ShiftCase{"VanishesBeforeConfirmation", Shift::deviceBeforeVanishes,
                  Moment::afterDiscovery},
        ShiftCase{"VanishesBeforeOpening", Shift::deviceBeforeVanishes, Moment::afterConfirmation},
        ShiftCase{"ReplacedBeforeConfirmation", Shift::sameNameReplaces, Moment::afterDiscovery},
        ShiftCase{"ReplacedBeforeOpening", Shift::sameNameReplaces, Moment::afterConfirmation}),
    [](const testing::TestParamInfo<ShiftCase>& row) { return std::string{row.param.name}; });

} // namespace
} // namespace tesseler::test
