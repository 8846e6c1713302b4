// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The port-shift table and its checks, for every transport (see PortShift.h).
#include "PortShift.h"

#include "firmware/KeyboardGoneException.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"
#include "midi/MidiSystem.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace tesseler::test {
namespace {

std::optional<DownloadDevice> named(const std::vector<DownloadDevice>& devices,
                                    const std::string& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const DownloadDevice& d) { return d.name == name; });
    return found == devices.end() ? std::nullopt : std::optional{*found};
}

// Whether the input listed at the index stops being the named device within a few seconds: a
// server may list a client's going a moment late. One client for every look.
bool indexMoves(std::int32_t index, const std::string& name) {
    MidiSystem midi{MidiSystem::Purpose::listing};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    for (;;) {
        const auto names = MidiInput::deviceNames(midi);
        if (index < 0 || static_cast<std::size_t>(index) >= names.size() ||
            names[static_cast<std::size_t>(index)] != name)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
}

} // namespace

std::vector<ShiftCase> portShiftCases() {
    return {
        {"AppearsBeforeConfirmation", Shift::deviceBeforeAppears, Moment::afterDiscovery},
        {"AppearsBeforeOpening", Shift::deviceBeforeAppears, Moment::afterConfirmation},
        {"VanishesBeforeConfirmation", Shift::deviceBeforeVanishes, Moment::afterDiscovery},
        {"VanishesBeforeOpening", Shift::deviceBeforeVanishes, Moment::afterConfirmation},
        {"ReplacedBeforeConfirmation", Shift::sameNameReplaces, Moment::afterDiscovery},
        {"ReplacedBeforeOpening", Shift::sameNameReplaces, Moment::afterConfirmation},
    };
}

std::string portShiftCaseName(const testing::TestParamInfo<ShiftCase>& row) {
    return row.param.name;
}

// The devices: "Bench Keys" is chosen, "Zed Keys" comes after it, and a silent device
// comes, goes, or the keyboard is replaced by one of its name. A device started later can stand
// before the keyboard: JACK gives a port number freed to the next port registered, ALSA a card
// and client number freed to the next card. So a filler holds numbers before the keyboard's and
// is stopped once our own ports exist, for a device to take.
TEST_P(PortShift, OnlyTheConfirmedKeyboardIsEverAskedToStartItsLoader) {
    const auto row = GetParam();
    const auto transport = shiftTransport();
    auto filler = transport->start("Filler", false);
    std::unique_ptr<ShiftDevice> before;
    if (row.shift == Shift::deviceBeforeVanishes)
        before = transport->start("Aaa Synth", false);
    auto bench = transport->start("Bench Keys", true);
    const auto zed = transport->start("Zed Keys", true);

    MidiFirmwareDownloader platform;
    platform.enumerateDevices(); // our client's ports are made here, after the devices'
    // A replacement must find the keyboard's numbers free, not the filler's before them.
    if (row.shift != Shift::sameNameReplaces) {
        ASSERT_EQ(filler->stop(), 0);
        filler.reset();
    }
    const auto devices = platform.enumerateDevices();
    const auto chosen = named(devices, bench->name());
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(named(devices, zed->name()));

    std::unique_ptr<ShiftDevice> replacement;
    bool shifted = true;
    const auto shift = [&] {
        switch (row.shift) {
        case Shift::deviceBeforeAppears:
            before = transport->start("Aaa Synth", false);
            break;
        case Shift::deviceBeforeVanishes:
            ASSERT_EQ(before->stop(), 0);
            break;
        case Shift::sameNameReplaces:
            ASSERT_EQ(bench->stop(), 0);
            replacement = transport->start("Bench Keys", true);
            break;
        }
        // The shift took place: the listed index now names another device, or the replacement
        // is listed exactly as the keyboard was. PipeWire lists a client's going a moment later
        // than jackd, and lists in an order of its own: there the index may never move.
        if (row.shift == Shift::sameNameReplaces) {
            ASSERT_EQ(replacement->name(), chosen->name);
        } else {
            shifted = indexMoves(chosen->inputPort, chosen->name);
        }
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
    ASSERT_EQ(zed->stop(), 0);
    EXPECT_EQ(zed->count("loader_requests"), 0u);
    if (before) {
        ASSERT_EQ(before->stop(), 0);
        EXPECT_EQ(before->count("loader_requests"), 0u);
    }
}

} // namespace tesseler::test
