// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JackClient.h"
#include "JackIdentityProbes.h"
#include "OwnPorts.h"
#include "SimulatedKeyboardProcess.h"
#include "firmware/KeyboardSettings.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"
#include "midi/ReportCollector.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <rtmidi/RtMidi.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records every listener call.
class RecordingListener final : public MidiInputListener {
public:
    // Stores one entry per call instead of appending to a single buffer, so a test can see where a
    // long message was cut.
    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t /*timestamp*/) override {
        const std::lock_guard lock{mutex_};
        calls_.emplace_back(data, data + length);
    }
    // Returns a copy made under the lock, so the caller can walk through the result while further
    // messages are still being recorded.
    std::vector<Bytes> calls() {
        const std::lock_guard lock{mutex_};
        return calls_;
    }
    // Takes no lock itself: calls() does, and std::mutex must not be locked twice by one thread.
    Bytes joined() {
        Bytes all;
        for (const auto& call : calls())
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }

private:
    // Guards calls_, which the tests poll while the open input is still delivering messages.
    std::mutex mutex_;
    std::vector<Bytes> calls_;
};

void sendAll(MidiOutput& output, const Bytes& bytes) {
    output.sendLongMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The requests from KeyboardSettings are fixed arrays, which do not convert to Bytes. This
// overload sends them without a copy into a vector.
template <std::size_t size>
void sendAll(MidiOutput& output, const std::array<std::uint8_t, size>& bytes) {
    output.sendLongMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(MidiPorts, SimulatedKeyboardIsOneDeviceOfTheSameNameInBothDirections) {
    SimulatedKeyboardProcess sim;
    const auto input = static_cast<std::uint32_t>(sim.inputIndex());
    const auto output = static_cast<std::uint32_t>(sim.outputIndex());
    EXPECT_EQ(MidiInput::deviceName(input), sim.name());
    EXPECT_EQ(MidiOutput::deviceName(output), sim.name());
    // The count is the first index past the end. Asking for its name gives an empty string, not an
    // exception.
    EXPECT_EQ(MidiInput::deviceName(MidiInput::deviceCount()), "");
    EXPECT_EQ(MidiOutput::deviceName(MidiOutput::deviceCount()), "");
}

TEST(MidiPorts, OneClientDiscoveryNumbersTheDevicesAsThePortsDo) {
    // A download opens the ports by the indexes discovery found.
    SimulatedKeyboardProcess first;
    SimulatedKeyboardProcess second;
    const JackIdentityProbes probes;
    // Whole lists are compared, so a device that is missing, extra or in another place fails the
    // test even if both simulated keyboards happen to be numbered right.
    EXPECT_EQ(probes.inputNames(), MidiInput::deviceNames());
    EXPECT_EQ(probes.outputNames(), MidiOutput::deviceNames());
    // at() throws on an index outside the list, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(probes.inputNames().at(static_cast<std::size_t>(first.inputIndex())), first.name());
    EXPECT_EQ(probes.outputNames().at(static_cast<std::size_t>(second.outputIndex())),
              second.name());
}

TEST(MidiPorts, OpeningOneDirectionDoesNotShiftTheDevicesOfTheOther) {
    SimulatedKeyboardProcess sim;
    const auto outputsBefore = MidiOutput::deviceNames();
    const auto inputsBefore = MidiInput::deviceNames();
    // The input stays open while the outputs are listed. If opening it added an entry to that
    // list, an output index found earlier would now mean another device.
    MidiInput input{nullptr, static_cast<std::uint32_t>(sim.inputIndex())};
    EXPECT_EQ(MidiOutput::deviceNames(), outputsBefore);
    MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
    EXPECT_TRUE(output.isOpen());
    EXPECT_EQ(MidiInput::deviceNames(), inputsBefore);
}

TEST(MidiPorts, InputIndexBeyondTheDevicesThrows) {
    try {
        MidiInput input{nullptr, MidiInput::deviceCount()};
        // Reached only if the constructor returned; the expected path leaves through the exception
        // above it.
        FAIL() << "opened a device that does not exist";
    } catch (const MidiInput::MidiInOpenFailure& e) {
        EXPECT_EQ(e.code, std::uint32_t{RtMidiError::INVALID_PARAMETER});
    }
}

TEST(MidiPorts, LongReplyReachesTheListenerInPartsOfAtMost256Bytes) {
    // With 0xF0 and 0xF7 around it, the 600 characters make a message of 602 bytes, which arrives
    // as 256 + 256 + 90.
    const std::string report(600, 'R');
    SimulatedKeyboardProcess sim{{"--report", report}};
    RecordingListener listener;
    // Opened before the request is sent, so that the start of the reply cannot be missed.
    MidiInput input{&listener, static_cast<std::uint32_t>(sim.inputIndex())};
    MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
    const auto request = KeyboardSettings::reportRequest();
    sendAll(output, Bytes(request.begin(), request.end()));
    // Waits for the end byte, not just for some data, because the reply comes in several calls.
    // The letter R is 0x52, so the text cannot be mistaken for the end.
    ASSERT_TRUE(waitUntil([&] {
        const auto all = listener.joined();
        return !all.empty() && all.back() == KeyboardSettings::sysexEnd;
    }));
    const auto calls = listener.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].size(), 256u);
    EXPECT_EQ(calls[1].size(), 256u);
    EXPECT_EQ(calls[2].size(), 90u);
    // Filled with 0xF7 throughout; the first byte and the text then overwrite everything but the
    // last byte, which stays as the end of the message.
    Bytes expected(report.size() + 2, 0xF7);
    expected.front() = 0xF0;
    std::copy(report.begin(), report.end(), expected.begin() + 1);
    EXPECT_EQ(listener.joined(), expected);
}

TEST(MidiPorts, OnlySystemExclusiveDataReachesTheListener) {
    // A source of every kind of message, as another program on the MIDI system.
    const std::string name = "NoteSource-" + std::to_string(getpid());
    RtMidiOut source{RtMidi::UNIX_JACK, name};
    source.openVirtualPort("out");
    std::uint32_t index = 0;
    MidiSystem midi{MidiSystem::Purpose::listing};
    // The new port may take a moment to show up in the listing. Each try works out the index
    // afresh; when the name is missing it equals the size of the list, but the assertion then ends
    // the test before it is used.
    ASSERT_TRUE(waitUntil([&] {
        const auto names = MidiInput::deviceNames(midi);
        const auto found = std::find(names.begin(), names.end(), name);
        index = static_cast<std::uint32_t>(found - names.begin());
        return found != names.end();
    }));
    RecordingListener listener;
    MidiInput input{&listener, index};
    MidiInput silent{nullptr, index}; // keeps receiving and drops what it gets
    // Note on, control change, clock, a complete system exclusive message and note off. Only the
    // fourth may reach the listener.
    const std::vector<Bytes> messages{
        {0x90, 60, 100}, {0xB0, 7, 90}, {0xF8}, {0xF0, 0x01, 0x02, 0xF7}, {0x80, 60, 0}};
    for (const auto& message : messages)
        source.sendMessage(&message);
    ASSERT_TRUE(waitUntil([&] { return !listener.calls().empty(); }));
    // A closing marker. The note off follows the first exclusive message, so a check made as soon
    // as that one arrived could be too early to see it wrongly passed on. Once the marker is
    // there, the messages sent before it have had their turn.
    const Bytes last{0xF0, 0x03, 0xF7};
    source.sendMessage(&last);
    ASSERT_TRUE(waitUntil([&] { return listener.calls().size() >= 2; }));
    EXPECT_EQ(listener.calls(), (std::vector<Bytes>{{0xF0, 0x01, 0x02, 0xF7}, last}));
}

TEST(MidiPorts, OutputSendsMessagesOfAtMost256BytesAndNothingForNoBytes) {
    SimulatedKeyboardProcess sim;
    {
        // The inner scope closes the ports before the keyboard is stopped and its counts are read.
        MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
        ASSERT_TRUE(output.isOpen());
        // An empty message sent here would show up as one too many in the message count below.
        output.sendLongMessage(nullptr, 0);
        Bytes long600(600, 0x11);
        long600.front() = 0xF0;
        long600.back() = 0xF7;
        sendAll(output, long600);
        const auto request = KeyboardSettings::identityRequest();
        sendAll(output, Bytes(request.begin(), request.end()));
        // The reply shows that all of the above went out before the port closes.
        RecordingListener listener;
        MidiInput input{&listener, static_cast<std::uint32_t>(sim.inputIndex())};
        sendAll(output, Bytes(request.begin(), request.end()));
        ASSERT_TRUE(waitUntil([&] { return !listener.calls().empty(); }));
    }
    ASSERT_EQ(sim.stop(), 0);
    EXPECT_EQ(sim.count("messages"), 3u + 2u) << "600 bytes as 256 + 256 + 88, two requests";
    EXPECT_EQ(sim.count("identity_requests"), 2u);

    // Unlike MidiInput, whose constructor throws for an index past the end, an output is
    // constructed all the same and reports that it is not open.
    MidiOutput missing{MidiOutput::deviceCount()};
    EXPECT_FALSE(missing.isOpen());
    const Bytes bytes{0xF0, 0xF7};
    missing.sendLongMessage(bytes.data(), 2); // nothing happens
}

TEST(MidiPorts, EveryPortOfOneMidiSystemIsOnItsTwoClients) {
    SimulatedKeyboardProcess first;
    SimulatedKeyboardProcess second;
    // Gives the number of connected ports of our own and the number of different clients they
    // belong to. Ports without a connection are passed over.
    const auto connectedPorts = [] {
        std::set<std::string> clients;
        int count = 0;
        for (const auto& port : ownPorts())
            if (port.connected) {
                clients.insert(port.client);
                ++count;
            }
        return std::pair{count, clients.size()};
    };
    // Held in an optional so that the test can destroy it before its end and look at what remains.
    // std::in_place constructs it at once; empty braces would leave the optional empty.
    std::optional<MidiSystem> midi{std::in_place};
    {
        // The three ports refer to *midi, so they live in an inner scope that ends before
        // midi.reset().
        MidiInput input{*midi, nullptr, static_cast<std::uint32_t>(first.inputIndex())};
        MidiOutput output{*midi, static_cast<std::uint32_t>(first.outputIndex())};
        MidiInput other{*midi, nullptr, static_cast<std::uint32_t>(second.inputIndex())};
        EXPECT_EQ(connectedPorts(), (std::pair{3, std::size_t{2}}))
            << "three ports: the outputs on one client, the inputs on the other";
        EXPECT_EQ(MidiInput::deviceNames(*midi), MidiInput::deviceNames())
            << "our own ports are never listed";
    }
    // Only connections are counted here, as a closed port may stay registered for its next use.
    // After the reset below, not even an idle port may be left.
    EXPECT_EQ(connectedPorts().first, 0) << "each port lets go of its device with its object";
    midi.reset();
    EXPECT_TRUE(ownPorts().empty()) << "the client goes with its MidiSystem";
}

TEST(MidiPorts, APortThatSomethingConnectedWhileIdleIsNeverUsedAgain) {
    // The program keeps a closed port for its next use. A patchbay may connect it to any device
    // meanwhile; the next request must still reach the one device it is sent to.
    SimulatedKeyboardProcess chosen;
    SimulatedKeyboardProcess other;
    const auto out = static_cast<std::uint32_t>(chosen.outputIndex());
    MidiSystem midi;
    // The temporary output is destroyed at the end of this statement, which leaves its port idle
    // but registered with midi.
    sendAll(*std::make_unique<MidiOutput>(midi, out), KeyboardSettings::identityRequest());

    // Closes the client on each way out of the test, including the early return of a failed
    // assertion.
    struct ClientClose {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };
    // JackNoStartServer makes the call fail when no server is running, instead of starting one for
    // the test.
    const std::unique_ptr<jack_client_t, ClientClose> patchbay{
        jack_client_open("patchbay", JackNoStartServer, nullptr)};
    ASSERT_NE(patchbay, nullptr);
    const char** outputs =
        jack_get_ports(patchbay.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    ASSERT_NE(outputs, nullptr);
    int patched = 0;
    // The list ends with a null pointer. jack_connect returns 0 for a connection it made, so
    // patched counts only those.
    for (auto port = outputs; *port != nullptr; ++port)
        if (MidiSystem::isOwnPort(*port) &&
            jack_connect(patchbay.get(), *port, (other.name() + ":midi_in").c_str()) == 0)
            ++patched;
    jack_free(static_cast<void*>(outputs));
    // Without this check the test could pass for nothing: had no idle port been kept, there would
    // be nothing to patch and the second request could not go astray.
    ASSERT_EQ(patched, 1) << "the idle output port";

    // Opens the same device again through the same MidiSystem, the case in which the patched port
    // could be picked up for reuse.
    sendAll(*std::make_unique<MidiOutput>(midi, out), KeyboardSettings::identityRequest());
    ASSERT_EQ(chosen.stop(), 0);
    ASSERT_EQ(other.stop(), 0);
    EXPECT_EQ(chosen.count("identity_requests"), 2u);
    EXPECT_EQ(other.count("identity_requests"), 0u) << "nothing reaches the patched-in device";
}

TEST(MidiPorts, AMessageSentRightAfterOpeningArrives) {
    // A connection carries data only from the first cycle after the server switched its graph;
    // sent at once, one request in some fifty was lost on a loaded machine. Enough rounds that a
    // rate of that kind would fail all but about once in five hundred runs.
    constexpr int rounds = 300;
    SimulatedKeyboardProcess sim{{"--report", "here"}};
    const auto in = static_cast<std::uint32_t>(sim.inputIndex());
    const auto out = static_cast<std::uint32_t>(sim.outputIndex());
    MidiSystem midi;
    const auto wait = KeyboardSettings::loaderReplyTimeout * MidiFirmwareDownloader::timeoutScale;
    int lost = 0;
    // The ports are opened anew in each round, so every request is the first on its connection.
    // The collector is declared before the input that points to it and therefore outlives it.
    for (int round = 0; round < rounds; ++round) {
        ReportCollector collector;
        MidiInput input{midi, &collector, in};
        MidiOutput output{midi, out};
        sendAll(output, KeyboardSettings::reportRequest());
        // Counts a round as lost whether the request or its reply went missing, or the text came
        // back incomplete.
        if (collector.waitForText(wait) != "here")
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
    ASSERT_EQ(sim.stop(), 0);
    // Looks at the request direction alone: all 300 must have reached the keyboard.
    EXPECT_EQ(sim.count("report_requests"), std::uint64_t{rounds});
}

TEST(MidiPorts, PortsOpenedAndClosedUnderTrafficLoseNothingTheySent) {
    // Replies stream into every input connected to the keyboard while two threads open and close
    // ports on the one client, as a download and the report dialog do. A listener is freed right
    // after its port: a call after the port's destructor would touch freed memory.
    constexpr int rounds = 150;
    SimulatedKeyboardProcess sim;
    const auto in = static_cast<std::uint32_t>(sim.inputIndex());
    const auto out = static_cast<std::uint32_t>(sim.outputIndex());
    MidiSystem midi;
    const auto request = KeyboardSettings::identityRequest();
    // Raised by three threads, the traffic thread and both churn threads, and compared at the end
    // with what the keyboard counted.
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> done{false};
    // Has an output of its own that stays open throughout, so replies keep coming while the other
    // threads open and close theirs.
    std::thread traffic{[&] {
        MidiOutput output{midi, out};
        while (!done.load()) {
            sendAll(output, request);
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
    }};
    // The flag picks which port opens first, and the parity of the round which closes first, so
    // the two threads cover all four combinations. Rounds 0, 2, 4 close the output straight after
    // sending, when a message still waiting could be dropped.
    const auto churn = [&](bool inputFirst) {
        for (int round = 0; round < rounds; ++round) {
            auto listener = std::make_unique<RecordingListener>();
            std::optional<MidiInput> input;
            std::optional<MidiOutput> output;
            if (inputFirst)
                input.emplace(midi, listener.get(), in);
            output.emplace(midi, out);
            if (!inputFirst)
                input.emplace(midi, listener.get(), in);
            sendAll(*output, request);
            sent.fetch_add(1);
            if (round % 2 == 0) {
                output.reset();
                input.reset();
            } else {
                input.reset();
                output.reset();
            }
            // Read after the input is gone, so the number is final.
            received.fetch_add(listener->calls().size());
            listener.reset();
        }
    };
    std::thread first{churn, true};
    std::thread second{churn, false};
    first.join();
    second.join();
    // Set only after both churn threads have ended, so that traffic covers their whole run. The
    // traffic thread is joined before the counts are compared; otherwise it could still be adding
    // to sent.
    done.store(true);
    traffic.join();

    EXPECT_GT(received.load(), 0u) << "the inputs were open under traffic";
    ASSERT_EQ(sim.stop(), 0);
    // Includes 150 requests from each churn thread, 300 in all, besides those of the traffic
    // thread.
    EXPECT_EQ(sim.count("identity_requests"), sent.load()) << "every output passed on its sends";
    EXPECT_EQ(sim.count("lost_events"), 0u);
}

TEST(MidiSystem, DeviceNameAndOwnPorts) {
    // For JACK the device is the part before the colon; for ALSA the port name is kept whole.
    EXPECT_EQ(MidiSystem::deviceName("Olvane:midi_out", MidiSystem::Api::jack), "Olvane");
    EXPECT_EQ(MidiSystem::deviceName("Olvane:midi_out", MidiSystem::Api::alsa), "Olvane:midi_out");
    // An own port's client is "Preset Tesseler", then optionally a dash with digits, then
    // optionally " in", up to the colon. What follows the colon does not matter, so "input 129:0"
    // is accepted, while " 128" before it is not. JACK adds a suffix such as "-01" when a client
    // name is already taken.
    const struct {
        const char* port;
        bool own;
    } cases[] = {
        {"Preset Tesseler:input", true},
        {"Preset Tesseler-01:output", true},
        {"Preset Tesseler 128:0", false},
        {"Preset Tesseler-x:in", false},
        {"Preset Tesseler-:in", false},
        {"Olvane:midi_in", false},
        {"Preset Tesseler:input 129:0", true},
        {"Preset Tesseler in:input-7-1", true},
        {"Preset Tesseler-02 in:input-8-3", true},
        {"Preset Tesseler inn:x", false},
        {"Preset Tesseler-02x in:x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(MidiSystem::isOwnPort(c.port), c.own);
    }
}

} // namespace
} // namespace tesseler::test

namespace tesseler::test {
namespace {

TEST(MidiPorts, PortsListedFromTwoThreadsAtOnceKeepTheirIdentities) {
    // The window lists ports on its own thread while a discovery lists them on another, through
    // one client. libjack's requests from two threads at once read each other's answers: a
    // client's UUID came back empty, and a keyboard's identity with it.
    SimulatedKeyboardProcess sim;
    MidiSystem midi;
    const auto client = midi.jackClient();
    ASSERT_TRUE(client);
    // Taken while only one thread is asking, as the reference for the later listings. Both threads
    // then read it through ours, so it must stay unchanged until they are done.
    const auto first = client->deviceOutputs();
    const auto ours = std::find_if(first.begin(), first.end(),
                                   [&](const auto& port) { return port.device == sim.name(); });
    ASSERT_NE(ours, first.end());
    // Checked before the threads start: if the reference already lacked the UUID, later answers
    // lacking it too would pass as equal.
    ASSERT_NE(ours->uuid.back(), ' ') << "the client's UUID is part of the identity";
    std::atomic<int> changed{0};
    // Compares just the simulated keyboard's port, so other devices that come or go during the run
    // do not count as changes.
    const auto look = [&] {
        for (int round = 0; round < 200; ++round)
            for (const auto& port : client->deviceOutputs())
                if (port.port == ours->port && port.uuid != ours->uuid)
                    ++changed;
    };
    std::thread other{look};
    // The test's own thread does the same work alongside the second one, which makes the requests
    // overlap.
    look();
    other.join();
    EXPECT_EQ(changed.load(), 0);
}

} // namespace
} // namespace tesseler::test
