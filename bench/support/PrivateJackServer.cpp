// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PrivateJackServer.h"

#include "BackgroundOptions.h"
#include "WaitFor.h"

#include <cstdlib>
#include <jack/jack.h>
#include <string>
#include <vector>

namespace tesseler::bench {

namespace {

void quiet(const char*) {}

// Runs before the server starts, so that the members below see the environment.
std::string pointedAt(const std::string& name) {
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    // Keeps a client from launching a server of its own, so the readiness poll can only succeed on
    // a running one.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("TESSELER_MIDI_API", "jack", 1);
    return name;
}

std::vector<std::string> arguments(const std::string& name, PrivateJackServer::Mode mode) {
    std::vector<std::string> list{"--no-realtime"};
    if (mode == PrivateJackServer::Mode::synchronous)
        list.emplace_back("-S");
    for (const char* argument : {"-t", "1000", "-n"})
        list.emplace_back(argument);
    // The name must directly follow "-n". Building this list also sets the environment, and it
    // happens before `jackd_` is constructed.
    list.push_back(pointedAt(name));
    // What follows "-d dummy" goes to the driver, so server options come earlier. 256 frames at
    // 48000 Hz give a period of about 5.3 ms.
    for (const char* argument : {"-d", "dummy", "-r", "48000", "-p", "256"})
        list.emplace_back(argument);
    return list;
}

} // namespace

PrivateJackServer::PrivateJackServer(const std::string& name, Mode mode)
    : jackd_{"jackd", arguments(name, mode), backgroundOptions()} {
    // A started process may not accept clients yet, so opening one is the test; on a time-out the
    // throw still destroys `jackd_`.
    waitFor(
        [] {
            jack_client_t* probe = jack_client_open("BenchProbe", JackNoStartServer, nullptr);
            if (probe != nullptr)
                jack_client_close(probe);
            return probe != nullptr;
        },
        "the JACK server");
}

} // namespace tesseler::bench
