// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The check right before a download that the listed keyboard is still the one at its ports, on
// the ALSA sequencer with USB keyboards unplugged and plugged between the listing and the check.
// Runs inside the tests' VM.
#include "UsbGadgetKeyboard.h"
#include "midi/KeyboardDiscovery.h"
#include "midi/MidiSystem.h"

#include <gtest/gtest.h>

namespace tesseler::test {
namespace {

class AlsaKeyboardConfirmation : public testing::Test {
protected:
    DownloadDevice listed(const UsbGadgetKeyboard& keyboard) {
        const auto devices = discovery.find();
        for (const auto& device : devices)
            if (device.name == keyboard.deviceName())
                return device;
        ADD_FAILURE() << keyboard.deviceName() << " was not found";
        return {};
    }

    MidiSystem midi{MidiSystem::choose(), nullptr};
    KeyboardDiscovery discovery{midi, KeyboardDiscovery::Probing::automatic, std::nullopt};
};

// Plugged in again, it is the same name at the same sequencer address, but a new USB device to
// the kernel, just as another keyboard of its model would be: it must be listed anew before it
// is sent anything.
TEST_F(AlsaKeyboardConfirmation, AKeyboardRepluggedIsConfirmedOnlyOnceListedAnew) {
    ASSERT_EQ(midi.api(), MidiSystem::Api::alsa);
    UsbGadgetKeyboard keyboard{"Tavrin", {"--model", "1"}};
    const DownloadDevice device = listed(keyboard);
    EXPECT_TRUE(discovery.confirm(device));
    keyboard.unplug();
    EXPECT_FALSE(discovery.confirm(device)) << "unplugged";
    keyboard.plug();
    ASSERT_EQ(keyboard.deviceName(), device.name) << "the same card and sequencer client again";
    EXPECT_FALSE(discovery.confirm(device)) << "replugged";
    EXPECT_TRUE(discovery.confirm(listed(keyboard)));
    ASSERT_EQ(keyboard.stopSimulator(), 0);
    EXPECT_EQ(keyboard.count("loader_requests"), 0u);
}

// Another keyboard in its place, with the same product name and so the same sequencer name,
// answers as another model: the listed one is gone.
TEST_F(AlsaKeyboardConfirmation, AnotherKeyboardPluggedInItsPlaceIsRefused) {
    DownloadDevice device;
    {
        UsbGadgetKeyboard first{"Tavrin", {"--model", "1"}};
        device = listed(first);
    }
    UsbGadgetKeyboard second{"Tavrin", {"--model", "2"}, 0x0102};
    ASSERT_EQ(second.deviceName(), device.name) << "a case of ports that read the same";
    EXPECT_FALSE(discovery.confirm(device));
    ASSERT_EQ(second.stopSimulator(), 0);
    EXPECT_EQ(second.count("loader_requests"), 0u);
}

} // namespace
} // namespace tesseler::test
