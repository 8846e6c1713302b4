// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiFirmwareDownloader.h"

#include "BridgeClient.h"
#include "OwnPorts.h"
#include "SimulatedKeyboardProcess.h"
#include "TwinPortDevice.h"
#include "firmware/KeyboardGoneException.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>

namespace tesseler {

void PrintTo(MidiFirmwareDownloader::Probing probing, std::ostream* out) {
    *out << (probing == MidiFirmwareDownloader::Probing::jackClient ? "one JACK client"
                                                                    : "port objects");
}

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// The entry discovery made for this keyboard, if any.
std::optional<DownloadDevice> listed(const std::vector<DownloadDevice>& devices,
                                     const SimulatedKeyboardProcess& sim) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const DownloadDevice& d) {
        return d.inputPort == sim.inputIndex() && d.outputPort == sim.outputIndex();
    });
    return found == devices.end() ? std::nullopt : std::optional{*found};
}

struct DiscoveryCase {
    const char* name;
    std::vector<std::string> options;
    std::int32_t model; // 0: not listed
};

void PrintTo(const DiscoveryCase& row, std::ostream* out) {
    *out << row.name;
}

using Probing = MidiFirmwareDownloader::Probing;

// Both ways of reaching the probed ports: JACK uses one client, every other system port objects.
const auto probings = testing::Values(Probing::jackClient, Probing::portObjects);

std::string probingName(Probing probing) {
    return probing == Probing::jackClient ? "OneJackClient" : "PortObjects";
}

class Discovery : public testing::TestWithParam<std::tuple<DiscoveryCase, Probing>> {};

TEST_P(Discovery, ListsOnlyKeyboardsThatAnswerAsKeyboards) {
    const auto& [row, probing] = GetParam();
    SimulatedKeyboardProcess sim{row.options};
    MidiFirmwareDownloader platform{probing};
    const auto device = listed(platform.enumerateDevices(), sim);
    if (row.model == 0) {
        EXPECT_FALSE(device);
    } else {
        ASSERT_TRUE(device);
        EXPECT_EQ(device->model, row.model);
    }
    EXPECT_EQ(connectedOwnPorts(), 0) << "discovery closes the ports it probed with";
}

INSTANTIATE_TEST_SUITE_P(
    SimulatedKeyboard, Discovery,
    testing::Combine(testing::Values(DiscoveryCase{"Olvane", {"--model", "2"}, 2},
                                     DiscoveryCase{"Tavrin", {"--model", "1"}, 1},
                                     DiscoveryCase{
                                         "DeviceNumber7F", {"--device-number", "0x7F"}, 2},
                                     DiscoveryCase{"FifteenByteReply", {"--identity", "long"}, 0},
                                     DiscoveryCase{"NoReply", {"--identity", "none"}, 0}),
                     probings),
    [](const testing::TestParamInfo<Discovery::ParamType>& row) {
        return std::string{std::get<0>(row.param).name} + "_" + probingName(std::get<1>(row.param));
    });

class DiscoveryOfMany : public testing::TestWithParam<Probing> {};

INSTANTIATE_TEST_SUITE_P(MidiFirmwareDownloader, DiscoveryOfMany, probings,
                         [](const testing::TestParamInfo<Probing>& row) {
                             return probingName(row.param);
                         });

TEST_P(DiscoveryOfMany, PortsWithDifferentNamesAreNeverProbed) {
    SimulatedKeyboardProcess first;
    SimulatedKeyboardProcess second;
    MidiFirmwareDownloader platform{GetParam()};
    const auto devices = platform.enumerateDevices();
    EXPECT_TRUE(listed(devices, first));
    EXPECT_TRUE(listed(devices, second));
    ASSERT_EQ(first.stop(), 0);
    ASSERT_EQ(second.stop(), 0);
    // A probe of the first's input with the second's output would send the second a request.
    EXPECT_EQ(first.count("identity_requests"), 1u);
    EXPECT_EQ(second.count("identity_requests"), 1u);
}

TEST_P(DiscoveryOfMany, KeyboardsProbedTogetherAreListedInPortOrder) {
    // Answering and silent keyboards interleaved, so that a silent one's wait overlaps the
    // others' answers.
    const struct {
        std::vector<std::string> options;
        std::int32_t model; // 0: silent, not listed
    } keyboards[] = {
        {{"--model", "1"}, 1},       {{"--identity", "none"}, 0}, {{"--model", "2"}, 2},
        {{"--identity", "none"}, 0}, {{"--model", "1"}, 1},       {{"--split-replies", "3"}, 2},
    };
    std::vector<std::unique_ptr<SimulatedKeyboardProcess>> sims;
    for (const auto& keyboard : keyboards)
        sims.push_back(std::make_unique<SimulatedKeyboardProcess>(keyboard.options));

    MidiFirmwareDownloader platform{GetParam()};
    const auto devices = platform.enumerateDevices();

    std::vector<DownloadDevice> expected;
    for (std::size_t k = 0; k < sims.size(); ++k)
        if (keyboards[k].model != 0)
            expected.push_back(sims[k]->device(keyboards[k].model));
    std::sort(
        expected.begin(), expected.end(), [](const DownloadDevice& a, const DownloadDevice& b) {
            return std::pair{a.inputPort, a.outputPort} < std::pair{b.inputPort, b.outputPort};
        });
    // Only ours: the server may hold keyboards of nobody's test.
    std::vector<DownloadDevice> ours;
    for (const auto& device : devices)
        for (const auto& sim : sims)
            if (device.inputPort == sim->inputIndex() && device.outputPort == sim->outputIndex())
                ours.push_back(device);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ours[k].model, expected[k].model);
        EXPECT_EQ(ours[k].inputPort, expected[k].inputPort);
        EXPECT_EQ(ours[k].outputPort, expected[k].outputPort);
    }
    EXPECT_EQ(connectedOwnPorts(), 0) << "every probe closed its ports";
    for (auto& sim : sims) {
        ASSERT_EQ(sim->stop(), 0);
        EXPECT_EQ(sim->count("identity_requests"), 1u) << sim->name();
    }
}

TEST_P(DiscoveryOfMany, DevicesBehindOneBridgeClientAreListedOnePerDevice) {
    for (const auto naming : {BridgeClient::Naming::a2j, BridgeClient::Naming::system}) {
        SCOPED_TRACE(naming == BridgeClient::Naming::a2j ? "a2j" : "system ports with aliases");
        BridgeClient bridge{{{"Tavrin", 1}, {"Olvane", 2}, {"Quiet", 0}}, naming};
        if (naming == BridgeClient::Naming::system && !bridge.aliasesSeenByOthers()) {
            // PipeWire: no alias set after registering reaches another client, so nothing names
            // these devices there; jackd's run checks them.
            std::cout
                << "the server shows no alias set by another client: system naming left out\n";
            continue;
        }
        const auto inputs = MidiInput::deviceNames();
        const auto outputs = MidiOutput::deviceNames();
        for (std::size_t k = 0; k < bridge.size(); ++k) {
            const auto name = bridge.deviceName(k);
            EXPECT_EQ(std::count(inputs.begin(), inputs.end(), name), 1) << name;
            EXPECT_EQ(std::count(outputs.begin(), outputs.end(), name), 1) << name;
        }

        MidiFirmwareDownloader platform{GetParam()};
        std::vector<std::pair<std::string, std::int32_t>> listed;
        for (const auto& device : platform.enumerateDevices())
            if (device.name.find("Tavrin") != std::string::npos ||
                device.name.find("Olvane") != std::string::npos ||
                device.name.find("Quiet") != std::string::npos ||
                device.name == bridge.clientName())
                listed.emplace_back(device.name, device.model);
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int32_t>>{
                              {bridge.deviceName(0), 1}, {bridge.deviceName(1), 2}}));
        // Each device asked once, never through another device's port.
        for (std::size_t k = 0; k < bridge.size(); ++k)
            EXPECT_EQ(bridge.requests(k), 1u) << bridge.deviceName(k);
        EXPECT_EQ(connectedOwnPorts(), 0);
    }
}

TEST_P(DiscoveryOfMany, PairsOfOneDeviceAreNeverTakenForEachOther) {
    // Four pairs of one name. Those that share a port go one after the other, or the answer on
    // one output would be taken for every pair that reads it; the two crossed pairings share
    // none and go side by side, where each hears the answer to the other's request, so what
    // answered there is asked again alone.
    TwinPortDevice twin;
    const auto indexesOf = [&](const std::vector<std::string>& names) {
        std::vector<std::int32_t> found;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == twin.name())
                found.push_back(static_cast<std::int32_t>(k));
        return found;
    };
    const auto inputs = indexesOf(MidiInput::deviceNames());
    const auto outputs = indexesOf(MidiOutput::deviceNames());
    ASSERT_EQ(inputs.size(), TwinPortDevice::portsEachWay);
    ASSERT_EQ(outputs.size(), TwinPortDevice::portsEachWay);

    MidiFirmwareDownloader platform{GetParam()};
    std::vector<std::pair<std::int32_t, std::int32_t>> listed;
    for (const auto& device : platform.enumerateDevices()) {
        const auto isTwin = [&](const std::vector<std::int32_t>& ports, std::int32_t port) {
            return std::find(ports.begin(), ports.end(), port) != ports.end();
        };
        if (!isTwin(inputs, device.inputPort) || !isTwin(outputs, device.outputPort))
            continue;
        EXPECT_EQ(device.model, KeyboardSettings::olvaneModel);
        listed.emplace_back(device.inputPort, device.outputPort);
    }
    // Input k reads the device's output k, which answers only what its input k was sent.
    const std::vector<std::pair<std::int32_t, std::int32_t>> answering = {{inputs[0], outputs[0]},
                                                                          {inputs[1], outputs[1]}};
    EXPECT_EQ(listed, answering);
    // Each input twice with its two pairings, then twice more to check the four answers alone.
    EXPECT_EQ(twin.requests(0), 4u);
    EXPECT_EQ(twin.requests(1), 4u);
    EXPECT_EQ(connectedOwnPorts(), 0);
}

TEST(MidiFirmwareDownloader, LoaderThatDoesNotStartLeavesNoPortOpen) {
    enum class Outcome { reset, refused, unanswered };
    const struct {
        const char* what;
        std::vector<std::string> options;
        Outcome outcome;
    } cases[] = {
        {"reset first", {"--loader-status", "0x15"}, Outcome::reset},
        {"other status", {"--loader-status", "0x30"}, Outcome::refused},
        {"silent", {"--loader-silent"}, Outcome::unanswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedKeyboardProcess sim{c.options};
        MidiFirmwareDownloader platform;
        for (int attempt = 0; attempt < 2; ++attempt) {
            switch (c.outcome) {
            case Outcome::reset:
                EXPECT_THROW(platform.open(sim.device()), ProductResetException);
                break;
            case Outcome::refused:
                EXPECT_FALSE(platform.open(sim.device()));
                break;
            case Outcome::unanswered:
                EXPECT_THROW(platform.open(sim.device()), LoaderUnansweredException);
                break;
            }
            EXPECT_EQ(connectedOwnPorts(), 0);
        }
        ASSERT_EQ(sim.stop(), 0);
        EXPECT_EQ(sim.count("loader_requests"), 2u) << "the second open starts afresh";
    }
}

TEST(MidiFirmwareDownloader, PortsThatAreNoLongerThereLeaveNoPortOpen) {
    SimulatedKeyboardProcess sim;
    const auto device = sim.device();
    ASSERT_EQ(sim.stop(), 0);
    MidiFirmwareDownloader platform;
    EXPECT_THROW(platform.open(device), KeyboardGoneException);
    EXPECT_EQ(connectedOwnPorts(), 0);
}

TEST(MidiFirmwareDownloader, LoaderReplyInPartsIsJoined) {
    SimulatedKeyboardProcess sim{{"--split-replies", "3"}};
    MidiFirmwareDownloader platform;
    EXPECT_TRUE(platform.open(sim.device()));
    platform.close();
}

TEST(MidiFirmwareDownloader, UnansweredFrameCostsTheFrameTimeOutAndNoMore) {
    SimulatedKeyboardProcess sim;
    MidiFirmwareDownloader platform;
    ASSERT_TRUE(platform.open(sim.device()));
    platform.expectReply();
    const auto start = Clock::now();
    EXPECT_TRUE(platform.receiveReply().empty());
    const auto waited = Clock::now() - start;
    const auto timeout = KeyboardSettings::frameReplyTimeout * MidiFirmwareDownloader::timeoutScale;
    EXPECT_GE(waited, timeout);
    // Generous for a loaded machine; a wait per message or a second wait would pass it.
    EXPECT_LT(waited, 2 * timeout);
    platform.close();
    platform.close();
    EXPECT_TRUE(platform.send({0xF0, 0xF7})) << "no output held: nothing sent, no failure";
    EXPECT_EQ(connectedOwnPorts(), 0);
}

TEST(MidiFirmwareDownloader, LoaderReplyStatus) {
    using State = MidiFirmwareDownloader::LoaderState;
    const struct {
        std::vector<std::uint8_t> reply;
        State state;
    } cases[] = {
        {{0xF0, 0x22, 0xF7}, State::Ready},
        {{0xF0, 0x15, 0xF7}, State::ResetFirst},
        {{0xF0, 0x1A, 0xF7}, State::NotReady},
        {{0xF0}, State::NotReady},
        {{}, State::Unanswered},
        // An echo of the loader request, as ALSA's "Midi Through" sends back.
        {{0xF0, 'T', 'S', 'L', 'O', 'A', 'D', 'R', 0xF7}, State::NotReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.size());
        EXPECT_EQ(MidiFirmwareDownloader::loaderState(c.reply), c.state);
    }
    // The echo of the identity request is no keyboard either.
    const auto echo = KeyboardSettings::identityRequest();
    EXPECT_EQ(KeyboardSettings::modelFromIdentityReply(echo), 0);
}

} // namespace
} // namespace test
} // namespace tesseler

namespace tesseler::test {
namespace {

// What the reply side makes of messages arriving around one frame's request: the frame is "sent"
// (no port is open, so nothing leaves), then the messages arrive in order.
TEST(MidiFirmwareDownloader, OneReplyPerRequestAndOtherMessagesIgnored) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes accepted{0xF0, 0x1A, 0xF7};
    const Bytes identity{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x32, 0x00, 0x00, 0xF7};
    const Bytes otherMaker{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    const struct {
        const char* name;
        std::vector<Bytes> before; // arrive after the request, before its message goes out
        std::vector<Bytes> after;  // arrive once it is out
        Bytes reply;               // what receiveReply gives
        std::optional<std::string> unexpected;
    } cases[] = {
        {"one reply", {}, {accepted}, accepted, std::nullopt},
        {"identity reply and another maker's data around it",
         {},
         {identity, otherMaker, accepted, identity},
         accepted,
         std::nullopt},
        {"a second copy", {}, {accepted, accepted}, accepted, "the keyboard answered twice"},
        {"a reply before the request went out",
         {accepted},
         {accepted},
         accepted,
         "the keyboard answered before it was asked"},
        {"a reply cut short by a new message",
         {},
         {{0xF0, 0x24}, accepted},
         accepted,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFirmwareDownloader platform;
        platform.expectReply();
        for (const auto& m : c.before)
            platform.onMidiInput(m.data(), static_cast<std::uint32_t>(m.size()), 0);
        platform.send({0xF0, 0x30, 0x30, 0xF7});
        for (const auto& m : c.after)
            platform.onMidiInput(m.data(), static_cast<std::uint32_t>(m.size()), 0);
        EXPECT_EQ(platform.receiveReply(), c.reply);
        EXPECT_EQ(platform.unexpectedReply(std::chrono::milliseconds{0}), c.unexpected);
    }
}

} // namespace
} // namespace tesseler::test
