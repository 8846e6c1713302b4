// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The MIDI trace behind --verbose: its lines, their order across threads, and the choice of MIDI
// system it reports.
#include "midi/MidiTrace.h"

#include "midi/MidiSystem.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesseler {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lines a trace wrote, gathered from its thread.
struct Lines {
    // The sink captures this object by address, so a Lines has to outlive the trace it hands out.
    // The tests declare it ahead of the block that holds the trace.
    std::shared_ptr<MidiTrace> trace() {
        return std::make_shared<MidiTrace>([this](const std::string& line) {
            const std::lock_guard lock{mutex};
            lines.push_back(line);
        });
    }
    // Returns a copy made under the lock, so a test can compare the result while the trace may
    // still be adding lines.
    std::vector<std::string> taken() {
        const std::lock_guard lock{mutex};
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST(MidiTrace, ShortHexShowsSixteenBytesThenTheLength) {
    struct Case {
        Bytes message;
        const char* text;
    };
    // 48 bytes are F0, forty-six times 30, then F7. The text shows the first sixteen, F0 and
    // fifteen 30s, so the closing F7 is not seen and the length tells that the message went on.
    Bytes frameMessage(48, 0x30);
    frameMessage.front() = 0xF0;
    frameMessage.back() = 0xF7;
    const Case cases[] = {
        {{}, ""},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, "F0 7E 7F 06 01 F7"},
        {Bytes(16, 0xAB),
         "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB"}, // exactly what fits: no length
        {frameMessage, "F0 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 ... (48 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MidiTrace::shortHex(c.message), c.text);
    }
}

TEST(MidiTrace, LinesKeepTheOrderTheyWereToldInAcrossThreads) {
    Lines lines;
    const auto port = std::make_shared<const std::string>("Olvane");
    {
        // This is the only owner, as the thread below borrows it by reference and is joined. The
        // end of the block therefore destroys the trace.
        const auto trace = lines.trace();
        trace->note("MIDI system: JACK");
        trace->sent(port, Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
        // As from JACK's process thread: a reply, then the next request from the caller.
        std::thread{[&] { trace->received(port, Bytes{0xF0, 0x1A, 0xF7}); }}.join();
        trace->sent(port, Bytes(1055, 0x41));
        // Lines are written on another thread, so counting them without this call could find fewer
        // than the four told so far: one note, two messages sent and one received.
        trace->flush();
        EXPECT_EQ(lines.taken().size(), 4u) << "flush returns once everything is written";
        trace->note("last words");
    } // the trace writes what is left before it goes
    EXPECT_EQ(lines.taken(),
              (std::vector<std::string>{
                  "MIDI system: JACK", "-> Olvane: F0 7E 7F 06 01 F7", "<- Olvane: F0 1A F7",
                  "-> Olvane: 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 ... (1055 bytes)",
                  "last words"}));
}

TEST(MidiSystemChoice, TheOptionWinsThenTheVariableThenTheKernel) {
    using Api = MidiSystem::Api;
    using Reason = MidiSystem::Reason;
    // The first three fields are the inputs in order of precedence; the last is the system
    // expected, with the reason for it.
    struct Case {
        std::optional<Api> option;
        const char* variable;
        bool sequencer;
        MidiSystem::Choice choice;
    };
    // Rows set the weaker inputs against the stronger. In the first, the option gives ALSA
    // although the variable says jack and there is no sequencer; in the fourth, the variable gives
    // ALSA without a sequencer.
    const Case cases[] = {
        {Api::alsa, "jack", false, {Api::alsa, Reason::option}},
        {Api::jack, "bogus", true, {Api::jack, Reason::option}}, // the option hides a bad value
        {{}, "jack", true, {Api::jack, Reason::environment}},
        {{}, "alsa", false, {Api::alsa, Reason::environment}},
        {{}, nullptr, true, {Api::alsa, Reason::sequencer}},
        {{}, nullptr, false, {Api::jack, Reason::noSequencer}},
        {{}, "", false, {Api::jack, Reason::noSequencer}}, // set but empty counts as unset
    };
    for (const Case& c : cases) {
        // The variable is null in two rows, which need a label of their own.
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        EXPECT_EQ(MidiSystem::choose(c.option, c.variable, c.sequencer), c.choice);
    }
    // Names are matched by case: "alsa" is accepted above, "ALSA" is refused. An unknown name
    // throws even though a sequencer is there to fall back on.
    EXPECT_THROW(MidiSystem::choose(std::nullopt, "ALSA", true), MidiSystem::UnknownApi);
    EXPECT_EQ(MidiSystem::Choice({Api::jack, Reason::environment}).describe(),
              "JACK (chosen by TESSELER_MIDI_API)");
    EXPECT_EQ(MidiSystem::Choice({Api::jack, Reason::noSequencer}).describe(),
              "JACK (the fallback: the kernel has no ALSA sequencer, /dev/snd/seq)");
}

TEST(MidiSystemChoice, TheProgramsSystemTellsItsTraceWhy) {
    Lines lines;
    {
        // The trace is passed as a temporary and nothing is flushed, so the check after the block
        // relies on its line being written by the time this object is gone.
        const MidiSystem midi{{MidiSystem::Api::alsa, MidiSystem::Reason::option}, lines.trace()};
        EXPECT_EQ(midi.api(), MidiSystem::Api::alsa);
    }
    EXPECT_EQ(lines.taken(), std::vector<std::string>{"MIDI system: ALSA (chosen by --midi-api)"});
}

} // namespace
} // namespace tesseler
