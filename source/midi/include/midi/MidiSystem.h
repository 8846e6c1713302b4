#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tesseler {

class JackClient;

// Where the program meets its MIDI system: which one to use and how ports are named. An object of
// it is the program's connection to that system: on JACK one client of our own, opened when first
// needed and kept while the object lives, which every port made with the object shares. The
// window's application object and each command of `tesseler` own one and hand it to every port,
// discovery and report they make; a port made without one brings a connection of its own.
//
// Threads: jackClient() may be called from any thread (mutex_).
class MidiSystem {
public:
    // What the connection is for: ports, or only listing the devices. A JACK client for listing
    // has a name of its own, so that it never takes the program's name from a client with ports,
    // nor the server's socket of that name while it still tidies up after the last one.
    enum class Purpose { ports, listing };

    explicit MidiSystem(Purpose purpose = Purpose::ports);
    ~MidiSystem();
    MidiSystem(const MidiSystem&) = delete;
    MidiSystem& operator=(const MidiSystem&) = delete;

    // On JACK, the client every port of this object is made on: opened on the first call, and
    // again after its server went away. Null while no server takes it.
    std::shared_ptr<JackClient> jackClient();
    // The client jackClient() opened last, without opening one: null when none was, and one
    // whose server went away stays until jackClient() is called again.
    std::shared_ptr<JackClient> openedJackClient();

    // The client name the program shows to the MIDI system.
    static constexpr std::string_view clientName = "Preset Tesseler";
    // Environment variable that forces a MIDI system: "alsa" or "jack".
    static constexpr const char* apiVariable = "TESSELER_MIDI_API";

    // The MIDI systems the program tells apart; other systems are left to RtMidi's choice.
    enum class Api { alsa, jack, other };

    // The forced system if the variable names one, else ALSA where the kernel has a sequencer
    // and JACK where it has not (on other systems RtMidi's own choice).
    static Api api();
    // The value of TESSELER_MIDI_API when it is set and names no known system.
    static std::optional<std::string> unknownForcedApi();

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
    Purpose purpose_;
    std::mutex mutex_;
    std::shared_ptr<JackClient> jack_;
};

} // namespace tesseler
