#include "midi/MidiSystem.h"

#include "JackClient.h"
#include "JackDeviceNames.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace tesseler {

namespace {

std::optional<MidiSystem::Api> forcedApi() {
    const char* value = std::getenv(MidiSystem::apiVariable);
    if (value == nullptr)
        return std::nullopt;
    const std::string_view name{value};
    if (name == "alsa")
        return MidiSystem::Api::alsa;
    if (name == "jack")
        return MidiSystem::Api::jack;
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

std::shared_ptr<JackClient> MidiSystem::openedJackClient() {
    const std::lock_guard lock{mutex_};
    return jack_;
}

MidiSystem::Api MidiSystem::api() {
    if (const auto forced = forcedApi())
        return *forced;
#ifdef __linux__
    // RtMidi left to itself takes the first system that lists any port, so a machine with
    // JACK running and a sequencer would change systems as ports come and go.
    std::error_code ignored;
    return std::filesystem::exists("/dev/snd/seq", ignored) ? Api::alsa : Api::jack;
#else
    return Api::other;
#endif
}

std::optional<std::string> MidiSystem::unknownForcedApi() {
    const char* value = std::getenv(apiVariable);
    if (value == nullptr || forcedApi())
        return std::nullopt;
    return std::string{value};
}

std::string MidiSystem::deviceName(std::string_view portName, Api api) {
    if (api == Api::jack)
        return JackDeviceNames::deviceOf(portName, {});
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

} // namespace tesseler
