// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PrivateJackServer.h"

#include "BackgroundOptions.h"
#include "WaitFor.h"

#include <cstdlib>
#include <jack/jack.h>

namespace tesseler::bench {

namespace {

void quiet(const char*) {}

// Runs before the server starts, so that the members below see the environment.
std::string pointedAt(const std::string& name) {
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("TESSELER_MIDI_API", "jack", 1);
    return name;
}

} // namespace

PrivateJackServer::PrivateJackServer(const std::string& name)
    : jackd_{"jackd",
             {"--no-realtime", "-S", "-t", "1000", "-n", pointedAt(name), "-d", "dummy", "-r",
              "48000", "-p", "256"},
             backgroundOptions()} {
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
