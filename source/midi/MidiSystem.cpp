#include "MidiSystem.h"

#include "JackClient.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tesseler {

namespace {

std::optional<RtMidi::Api> forcedApi() {
    const char* value = std::getenv(MidiSystem::apiVariable);
    if (value == nullptr)
        return std::nullopt;
    const std::string_view name{value};
    if (name == "alsa")
        return RtMidi::LINUX_ALSA;
    if (name == "jack")
        return RtMidi::UNIX_JACK;
    return std::nullopt;
}

std::string_view clientPart(std::string_view portName) {
    return portName.substr(0, portName.find(':'));
}

} // namespace

MidiSystem::MidiSystem(Purpose purpose) : purpose_(purpose) {}

// The client stays open for as long as a port made on it lives: each holds it.
MidiSystem::~MidiSystem() = default;

std::shared_ptr<JackClient> MidiSystem::jackClient() {
    const std::lock_guard lock{mutex_};
    if (!jack_ || jack_->serverGone()) {
        std::string name{clientName};
        if (purpose_ == Purpose::listing) {
            // Unique to this process and thread: listings may run side by side.
            name +=
                " list " + std::to_string(getpid()) + "." +
                std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 10000);
        }
        jack_ = JackClient::open(name);
    }
    return jack_;
}

RtMidi::Api MidiSystem::api() {
    if (const auto forced = forcedApi())
        return *forced;
#ifdef __linux__
    // RtMidi left to itself takes the first system that lists any port, so a machine with
    // JACK running and a sequencer would change systems as ports come and go.
    std::error_code ignored;
    return std::filesystem::exists("/dev/snd/seq", ignored) ? RtMidi::LINUX_ALSA
                                                            : RtMidi::UNIX_JACK;
#else
    return RtMidi::UNSPECIFIED;
#endif
}

std::optional<std::string> MidiSystem::unknownForcedApi() {
    const char* value = std::getenv(apiVariable);
    if (value == nullptr || forcedApi())
        return std::nullopt;
    return std::string{value};
}

std::string MidiSystem::deviceName(std::string_view portName, RtMidi::Api api) {
    if (api == RtMidi::UNIX_JACK)
        return std::string{clientPart(portName)};
    return std::string{portName};
}

bool MidiSystem::isOwnPort(std::string_view portName) {
    const auto client = clientPart(portName);
    if (!client.starts_with(clientName))
        return false;
    auto rest = client.substr(clientName.size());
    if (rest.empty())
        return true;
    // JACK makes a second client of the same name unique as "Name-01".
    if (rest.front() != '-' || rest.size() == 1)
        return false;
    rest.remove_prefix(1);
    for (const char c : rest)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    return true;
}

std::vector<unsigned int> MidiSystem::devicePorts(RtMidi& midi, ErrorTrap& errors) {
    std::vector<unsigned int> ports;
    unsigned int count = midi.getPortCount();
    // A JACK server now and then refuses a new client while it still tidies up after one that
    // just left. RtMidi connects again on every port query, so ask a few more times.
    for (int retry = 0; retry < connectRetries && errors.takeServerUnreachable(); ++retry) {
        std::this_thread::sleep_for(connectRetryDelay);
        count = midi.getPortCount();
    }
    for (unsigned int i = 0; i < count; ++i) {
        const std::string name = midi.getPortName(i);
        if (isDevicePort(name))
            ports.push_back(i);
    }
    return ports;
}

void MidiSystem::ErrorTrap::install(RtMidi& midi) {
    midi.setErrorCallback(&callback, this);
}

bool MidiSystem::ErrorTrap::takeServerUnreachable() {
    const std::lock_guard lock{mutex_};
    return std::exchange(serverUnreachable_, false);
}

std::optional<RtMidiError::Type> MidiSystem::ErrorTrap::takeFailure() {
    const std::lock_guard lock{mutex_};
    return std::exchange(failure_, std::nullopt);
}

void MidiSystem::ErrorTrap::callback(RtMidiError::Type type, const std::string& text, void* self) {
    auto& trap = *static_cast<ErrorTrap*>(self);
    const std::lock_guard lock{trap.mutex_};
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        // RtMidi's JACK ports say so when their client could not be opened.
        if (text.find("server not running") != std::string::npos)
            trap.serverUnreachable_ = true;
        return;
    }
    if (!trap.failure_)
        trap.failure_ = type;
}

} // namespace tesseler
