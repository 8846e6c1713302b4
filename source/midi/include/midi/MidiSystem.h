// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesseler {

class JackClient;
class MidiTrace;

// Where the program meets its MIDI system: which one to use and how ports are named. An object of
// it is the program's connection to that system: on JACK one client of our own, opened when first
// needed and kept while the object lives, which every port made with the object shares. The
// window's application object and each command of `tesseler` own one and hand it to every port,
// discovery and report they make; a port made without one brings a connection of its own. The
// object also carries the program's choice of system and its MIDI trace (none unless verbose).
//
// Threads: jackClient() may be called from any thread (mutex_); the choice and the trace are
// fixed at construction.
class MidiSystem {
public:
    // What the connection is for: ports, or only listing the devices. A JACK client for listing
    // has a name of its own, so that it never takes the program's name from a client with ports,
    // nor the server's socket of that name while it still tidies up after the last one.
    enum class Purpose { ports, listing };

    // The MIDI systems the program tells apart; other systems are left to RtMidi's choice.
    enum class Api { alsa, jack, other };

    // Why a system was chosen.
    enum class Reason {
        option,      // the command line's --midi-api
        environment, // TESSELER_MIDI_API
        sequencer,   // the default: the kernel has an ALSA sequencer
        noSequencer, // the fallback: no ALSA sequencer, so JACK
        platform,    // a system other than Linux: RtMidi's own choice
    };
    struct Choice {
        Api api = Api::other;
        Reason reason = Reason::platform;
        // "JACK (TESSELER_MIDI_API=jack)", for the trace.
        std::string describe() const;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    // TESSELER_MIDI_API (or --midi-api) names no system we know.
    class UnknownApi : public std::invalid_argument {
    public:
        using std::invalid_argument::invalid_argument;
    };
    // The chosen system cannot be reached (no JACK server, no ALSA sequencer); the text says so
    // in one line.
    class Unreachable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The system TESSELER_MIDI_API chooses, or the default; a value the variable should not have
    // is passed over. No trace.
    explicit MidiSystem(Purpose purpose = Purpose::ports);
    // The programs' own: their choice, and their trace (null: none). The trace is told the
    // choice at once.
    MidiSystem(Choice choice, std::shared_ptr<MidiTrace> trace, Purpose purpose = Purpose::ports);
    ~MidiSystem();
    MidiSystem(const MidiSystem&) = delete;
    MidiSystem& operator=(const MidiSystem&) = delete;

    Api api() const { return choice_.api; }
    const Choice& choice() const { return choice_; }
    // Null when nothing is traced.
    const std::shared_ptr<MidiTrace>& trace() const { return trace_; }

    // On JACK, the client every port of this object is made on: opened on the first call, and
    // again after its server went away. Null while no server takes it.
    std::shared_ptr<JackClient> jackClient();
    // The client jackClient() opened last, without opening one: null when none was, and one
    // whose server went away stays until jackClient() is called again.
    std::shared_ptr<JackClient> openedJackClient();
    // How many xruns the JACK server has reported to our client so far (cycles it had to run
    // without a late client, dropping or repeating MIDI messages); 0 on other systems.
    std::uint64_t serverXruns();
    // Throws Unreachable when the chosen system cannot be reached now: on JACK no server takes
    // our client, on ALSA the sequencer cannot be opened.
    void checkReachable();

    // The client name the program shows to the MIDI system.
    static constexpr std::string_view clientName = "Preset Tesseler";
    // Environment variable that forces a MIDI system: "alsa" or "jack".
    static constexpr const char* apiVariable = "TESSELER_MIDI_API";

    // The system `option` names if any, else the one TESSELER_MIDI_API names, else ALSA where
    // the kernel has a sequencer and JACK where it has not (on other systems RtMidi's choice).
    // Throws UnknownApi when the variable is set to a name we do not know (empty counts as unset).
    static Choice choose(std::optional<Api> option = {});
    // The same from given values: the variable's (null: unset) and whether there is a sequencer.
    static Choice choose(std::optional<Api> option, const char* variable, bool hasSequencer);
    // "alsa" and "jack"; nothing for any other name.
    static std::optional<Api> apiNamed(std::string_view name);
    // "ALSA", "JACK", or "RtMidi's choice".
    static std::string_view displayName(Api api);
    // The systems this build can use, as --version shows them: "ALSA, JACK".
    static std::string compiledApis();

    // Where the messages libjack and libasound print on their own go, for the whole process:
    // nowhere, or to stderr after "JACK: " or "ALSA: " (verbose). Call once at start, before
    // any thread is made: each library keeps one hook for the process.
    static void routeLibraryMessages(bool toStderr);

    // The name that pairs an input with an output of the same device: the whole port name on
    // ALSA (RtMidi's "client:port client-number:port-number", which both directions of a port
    // share); on JACK the client name for a client of its own, and for a bridge holding many
    // devices the port's name without its direction word (JACK's listings also look at the
    // ports' aliases, which a name alone does not carry).
    static std::string deviceName(std::string_view portName, Api api);
    // True for ports of this program's own clients; they are never listed as devices, so that
    // opening a port of one direction does not shift the indexes of the other.
    static bool isOwnPort(std::string_view portName);
    // Whether a listed port counts as a device: named, and not one of ours.
    static bool isDevicePort(std::string_view portName) {
        return !portName.empty() && !isOwnPort(portName);
    }

private:
    Choice choice_;
    std::shared_ptr<MidiTrace> trace_;
    Purpose purpose_;
    std::mutex mutex_;
    std::shared_ptr<JackClient> jack_;
    bool jackTraced_ = false; // under mutex_: the trace was told how the first open went
};

} // namespace tesseler
