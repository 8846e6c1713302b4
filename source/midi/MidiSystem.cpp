// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "midi/MidiSystem.h"

#include "JackClient.h"
#include "JackDeviceNames.h"
#include "midi/MidiTrace.h"

#include <alsa/asoundlib.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <thread>
#include <unistd.h>

namespace tesseler {

namespace {

// Decides which MIDI system the program talks to, keeps the JACK client its users share, and
// answers questions about port and device names. The choice comes from an option, then an
// environment variable, then the platform; the rest of the object acts on the result. The client
// is opened on first request and handed out as a shared pointer, with mutex_ guarding it. When a
// trace is given, it is flushed before a library is opened, so that its lines and the library's
// own messages stay in order.
std::string_view clientPart(std::string_view portName) {
    return portName.substr(0, portName.find(':'));
}

// The error_code overload does not throw, so a check that fails counts as no sequencer.
bool hasSequencer() {
    std::error_code ignored;
    return std::filesystem::exists("/dev/snd/seq", ignored);
}

// A variable that is set but empty counts as unset and gives "default".
std::string jackServerName() {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return server != nullptr && *server != '\0' ? server : "default";
}

void ignoreJackMessage(const char*) {}

void printJackMessage(const char* text) {
    std::fprintf(stderr, "JACK: %s\n", text);
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The format and its arguments are expanded into 512 bytes, and a longer message is cut there. The
// error text follows only for a nonzero error, since zero means the library reported no error
// code.
void printAlsaMessage(const char* file, int line, const char* function, int error,
                      const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "ALSA: %s:%d (%s) %s%s%s\n", file, line, function, text,
                 error != 0 ? ": " : "", error != 0 ? snd_strerror(error) : "");
}

} // namespace

std::string MidiSystem::Choice::describe() const {
    std::string text{displayName(api)};
    switch (reason) {
    case Reason::option:
        return text + " (chosen by --midi-api)";
    case Reason::environment:
        return text + " (chosen by " + apiVariable + ")";
    case Reason::sequencer:
        return text + " (the default: the kernel has an ALSA sequencer, /dev/snd/seq)";
    case Reason::noSequencer:
        return text + " (the fallback: the kernel has no ALSA sequencer, /dev/snd/seq)";
    // No reason is added here, because the display name of Api::other already reads as one.
    case Reason::platform:
        break;
    }
    return text;
}

MidiSystem::MidiSystem(Purpose purpose) : purpose_(purpose) {
    try {
        // choose() throws UnknownApi for a variable it cannot name. The second call passes no
        // option and no variable, which leaves only the platform default, so it cannot throw
        // UnknownApi again.
        choice_ = choose();
    } catch (const UnknownApi&) {
        // Only the programs refuse such a value; a MIDI system of its own takes the default.
        choice_ = choose(std::nullopt, nullptr, hasSequencer());
    }
}

MidiSystem::MidiSystem(Choice choice, std::shared_ptr<MidiTrace> trace, Purpose purpose)
    : choice_(choice), trace_(std::move(trace)), purpose_(purpose) {
    if (trace_)
        trace_->note("MIDI system: " + choice_.describe());
}

// The client stays open for as long as a port made on it lives: each holds it.
MidiSystem::~MidiSystem() = default;

// Returns null when the server takes no client. The failure is not remembered, so the next call
// tries again.
std::shared_ptr<JackClient> MidiSystem::jackClient() {
    // Held across the whole open, so two threads asking at once share one client instead of
    // opening two. The flush below also waits under this lock, so the trace's sink must not call
    // back into jackClient() or openedJackClient().
    const std::lock_guard lock{mutex_};
    // A client whose server has gone is replaced here. This drops only our own reference; ports
    // made on the old client still hold it.
    if (!jack_ || jack_->serverGone()) {
        std::string name{clientName};
        if (purpose_ == Purpose::listing) {
            // Unique to this process and thread: listings may run side by side.
            name +=
                " list " + std::to_string(getpid()) + "." +
                std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 10000);
        }
        if (trace_)
            trace_->flush(); // what libjack says about the open comes after what led to it
        jack_ = JackClient::open(name);
        // Every failure is noted, but a success only when none was noted since the last failure.
        // Open, fail, open gives three lines, while a reopening that succeeds at the first try
        // adds none.
        if (trace_ && (!jackTraced_ || !jack_)) {
            trace_->note(jack_ ? "JACK client \"" + name + "\" opened on the server \"" +
                                     jackServerName() + "\""
                               : "the JACK server \"" + jackServerName() +
                                     "\" did not take the client \"" + name + "\"");
            jackTraced_ = jack_ != nullptr;
        }
    }
    return jack_;
}

// Hands out whatever is there without opening anything, so it may be null or a client whose server
// has gone.
std::shared_ptr<JackClient> MidiSystem::openedJackClient() {
    const std::lock_guard lock{mutex_};
    return jack_;
}

std::uint64_t MidiSystem::serverXruns() {
    // Reading the count must not start a JACK client as a side effect, hence openedJackClient();
    // with no client the count is 0.
    const auto client = openedJackClient();
    return client ? client->xruns() : 0;
}

void MidiSystem::checkReachable() {
    switch (api()) {
    case Api::jack:
        // The client opened by this check is kept, so later callers of jackClient() get the same
        // one while its server lives.
        if (!jackClient())
            throw Unreachable("cannot reach the JACK server \"" + jackServerName() +
                              "\" (is it running?); --midi-api alsa chooses ALSA");
        return;
    case Api::alsa: {
        // alsa-lib may print while opening, so earlier trace lines are written out first.
        if (trace_)
            trace_->flush();
        snd_seq_t* sequencer = nullptr;
        const int error = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0);
        if (error < 0)
            throw Unreachable(std::string{"cannot open the ALSA sequencer: "} +
                              snd_strerror(error) + "; --midi-api jack chooses JACK");
        // The handle served only to show that the sequencer opens; nothing else uses it.
        snd_seq_close(sequencer);
        return;
    }
    case Api::other:
        return;
    }
}

MidiSystem::Choice MidiSystem::choose(std::optional<Api> option) {
#ifdef __linux__
    const bool sequencer = hasSequencer();
#else
    const bool sequencer = false;
#endif
    return choose(option, std::getenv(apiVariable), sequencer);
}

MidiSystem::Choice MidiSystem::choose(std::optional<Api> option, const char* variable,
                                      bool hasSequencer) {
    // An option wins before the variable is even looked at, so a misspelt variable does no harm
    // beside it.
    if (option)
        return {*option, Reason::option};
    // An empty variable counts as unset. Names must match exactly: "alsa" is taken, "ALSA" throws.
    if (variable != nullptr && *variable != '\0') {
        if (const auto named = apiNamed(variable))
            return {*named, Reason::environment};
        throw UnknownApi(std::string{apiVariable} + " is \"" + variable + "\"; use alsa or jack");
    }
#ifdef __linux__
    // RtMidi left to itself takes the first system that lists any port, so a machine with
    // JACK running and a sequencer would change systems as ports come and go.
    return hasSequencer ? Choice{Api::alsa, Reason::sequencer}
                        : Choice{Api::jack, Reason::noSequencer};
#else
    (void)hasSequencer;
    return {Api::other, Reason::platform};
#endif
}

std::optional<MidiSystem::Api> MidiSystem::apiNamed(std::string_view name) {
    if (name == "alsa")
        return Api::alsa;
    if (name == "jack")
        return Api::jack;
    return std::nullopt;
}

std::string_view MidiSystem::displayName(Api api) {
    switch (api) {
    case Api::alsa:
        return "ALSA";
    case Api::jack:
        return "JACK";
    case Api::other:
        break;
    }
    return "RtMidi's choice";
}

std::string MidiSystem::compiledApis() {
    // JACK is ours (libjack); every other system comes through RtMidi.
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::string names;
    for (const RtMidi::Api api : apis) {
        // RtMidi's own JACK entry is left out because JACK is appended below, and its dummy
        // reaches no device.
        if (api == RtMidi::UNIX_JACK || api == RtMidi::RTMIDI_DUMMY)
            continue;
        names += RtMidi::getApiDisplayName(api) + ", ";
    }
    // Each name brought its own ", ", so ALSA alone gives "ALSA, JACK" and an empty list gives
    // just "JACK".
    return names + "JACK";
}

// These handlers belong to the process, not to one MidiSystem, so a call changes the messages of
// every client in it.
void MidiSystem::routeLibraryMessages(bool toStderr) {
    jack_set_error_function(toStderr ? &printJackMessage : &ignoreJackMessage);
    jack_set_info_function(toStderr ? &printJackMessage : &ignoreJackMessage);
    snd_lib_error_set_handler(toStderr ? &printAlsaMessage : &ignoreAlsaMessage);
}

std::string MidiSystem::deviceName(std::string_view portName, Api api) {
    if (api == Api::jack)
        return JackDeviceNames::deviceOf(portName, {});
    return std::string{portName};
}

// Compares the client part only. With N for clientName, "N:out", "N-01:out" and "N-01 in:x" are
// ours, while "N-x:out" and "Nfoo:out" are not.
bool MidiSystem::isOwnPort(std::string_view portName) {
    const auto client = clientPart(portName);
    if (!client.starts_with(clientName))
        return false;
    auto rest = client.substr(clientName.size());
    // JACK makes a second client of the same name unique as "Name-01"; the receiving client is
    // named after the sending one with " in".
    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
        // When digits run to the end, find_first_not_of gives npos; the minimum turns that into
        // the length, which remove_prefix needs to stay in range.
        const auto digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        if (digits == 0)
            return false;
        rest.remove_prefix(digits);
    }
    return rest.empty() || rest == " in";
}

} // namespace tesseler
