#include "JackIdentityProbes.h"
#include "KeyboardSettings.h"
#include "MidiInput.h"
#include "MidiOutput.h"
#include "MidiSystem.h"
#include "SimulatedKeyboardProcess.h"

#include <gtest/gtest.h>
#include <mutex>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records every listener call.
class RecordingListener final : public MidiInputListener {
public:
    void onMidiInput(const std::uint8_t* data, std::uint32_t length,
                     std::uint32_t /*timestamp*/) override {
        const std::lock_guard lock{mutex_};
        calls_.emplace_back(data, data + length);
    }
    std::vector<Bytes> calls() {
        const std::lock_guard lock{mutex_};
        return calls_;
    }
    Bytes joined() {
        Bytes all;
        for (const auto& call : calls())
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> calls_;
};

void sendAll(MidiOutput& output, const Bytes& bytes) {
    output.sendLongMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(MidiPorts, SimulatedKeyboardIsOneDeviceOfTheSameNameInBothDirections) {
    SimulatedKeyboardProcess sim;
    const auto input = static_cast<std::uint32_t>(sim.inputIndex());
    const auto output = static_cast<std::uint32_t>(sim.outputIndex());
    EXPECT_EQ(MidiInput::deviceName(input), sim.name());
    EXPECT_EQ(MidiOutput::deviceName(output), sim.name());
    EXPECT_EQ(MidiInput::deviceName(MidiInput::deviceCount()), "");
    EXPECT_EQ(MidiOutput::deviceName(MidiOutput::deviceCount()), "");
}

TEST(MidiPorts, OneClientDiscoveryNumbersTheDevicesAsThePortsDo) {
    // A download opens the ports by the indexes discovery found.
    SimulatedKeyboardProcess first;
    SimulatedKeyboardProcess second;
    const JackIdentityProbes probes;
    EXPECT_EQ(probes.inputNames(), MidiInput::deviceNames());
    EXPECT_EQ(probes.outputNames(), MidiOutput::deviceNames());
    EXPECT_EQ(probes.inputNames().at(static_cast<std::size_t>(first.inputIndex())), first.name());
    EXPECT_EQ(probes.outputNames().at(static_cast<std::size_t>(second.outputIndex())),
              second.name());
}

TEST(MidiPorts, OpeningOneDirectionDoesNotShiftTheDevicesOfTheOther) {
    SimulatedKeyboardProcess sim;
    const auto outputsBefore = MidiOutput::deviceNames();
    const auto inputsBefore = MidiInput::deviceNames();
    MidiInput input{nullptr, static_cast<std::uint32_t>(sim.inputIndex())};
    EXPECT_EQ(MidiOutput::deviceNames(), outputsBefore);
    MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
    EXPECT_TRUE(output.isOpen());
    EXPECT_EQ(MidiInput::deviceNames(), inputsBefore);
}

TEST(MidiPorts, InputIndexBeyondTheDevicesThrows) {
    try {
        MidiInput input{nullptr, MidiInput::deviceCount()};
        FAIL() << "opened a device that does not exist";
    } catch (const MidiInput::MidiInOpenFailure& e) {
        EXPECT_EQ(e.code, std::uint32_t{RtMidiError::INVALID_PARAMETER});
    }
}

TEST(MidiPorts, LongReplyReachesTheListenerInPartsOfAtMost256Bytes) {
    const std::string report(600, 'R');
    SimulatedKeyboardProcess sim{{"--report", report}};
    RecordingListener listener;
    MidiInput input{&listener, static_cast<std::uint32_t>(sim.inputIndex())};
    MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
    const auto request = KeyboardSettings::reportRequest();
    sendAll(output, Bytes(request.begin(), request.end()));
    ASSERT_TRUE(waitUntil([&] {
        const auto all = listener.joined();
        return !all.empty() && all.back() == KeyboardSettings::sysexEnd;
    }));
    const auto calls = listener.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].size(), 256u);
    EXPECT_EQ(calls[1].size(), 256u);
    EXPECT_EQ(calls[2].size(), 90u);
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
    ASSERT_TRUE(waitUntil([&] {
        const auto names = MidiInput::deviceNames();
        const auto found = std::find(names.begin(), names.end(), name);
        index = static_cast<std::uint32_t>(found - names.begin());
        return found != names.end();
    }));
    RecordingListener listener;
    MidiInput input{&listener, index};
    MidiInput silent{nullptr, index}; // keeps receiving and drops what it gets
    const std::vector<Bytes> messages{
        {0x90, 60, 100}, {0xB0, 7, 90}, {0xF8}, {0xF0, 0x01, 0x02, 0xF7}, {0x80, 60, 0}};
    for (const auto& message : messages)
        source.sendMessage(&message);
    ASSERT_TRUE(waitUntil([&] { return !listener.calls().empty(); }));
    const Bytes last{0xF0, 0x03, 0xF7};
    source.sendMessage(&last);
    ASSERT_TRUE(waitUntil([&] { return listener.calls().size() >= 2; }));
    EXPECT_EQ(listener.calls(), (std::vector<Bytes>{{0xF0, 0x01, 0x02, 0xF7}, last}));
}

TEST(MidiPorts, OutputSendsMessagesOfAtMost256BytesAndNothingForNoBytes) {
    SimulatedKeyboardProcess sim;
    {
        MidiOutput output{static_cast<std::uint32_t>(sim.outputIndex())};
        ASSERT_TRUE(output.isOpen());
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

    MidiOutput missing{MidiOutput::deviceCount()};
    EXPECT_FALSE(missing.isOpen());
    const Bytes bytes{0xF0, 0xF7};
    missing.sendLongMessage(bytes.data(), 2); // nothing happens
}

TEST(MidiSystem, DeviceNameAndOwnPorts) {
    EXPECT_EQ(MidiSystem::deviceName("Olvane:midi_out", RtMidi::UNIX_JACK), "Olvane");
    EXPECT_EQ(MidiSystem::deviceName("Olvane:midi_out", RtMidi::LINUX_ALSA), "Olvane:midi_out");
    const struct {
        const char* port;
        bool own;
    } cases[] = {
        {"Preset Tesseler:input", true},       {"Preset Tesseler-01:output", true},
        {"Preset Tesseler 128:0", false},      {"Preset Tesseler-x:in", false},
        {"Preset Tesseler-:in", false},        {"Olvane:midi_in", false},
        {"Preset Tesseler:input 129:0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(MidiSystem::isOwnPort(c.port), c.own);
    }
}

} // namespace
} // namespace tesseler::test
