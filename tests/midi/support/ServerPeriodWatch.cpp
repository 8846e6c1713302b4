// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ServerPeriodWatch.h"

#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tesseler::test {

ServerPeriodWatch::ServerPeriodWatch() {
    const std::string name = "tesseler-test-watch-" + std::to_string(getpid());
    client_.reset(jack_client_open(name.c_str(), JackNoStartServer, nullptr));
    if (!client_)
        throw std::runtime_error("the MIDI server did not take the period watch's client");
    jack_set_process_callback(client_.get(), &ServerPeriodWatch::process, this);
    if (jack_activate(client_.get()) != 0)
        throw std::runtime_error("the period watch's client was not activated");
}

ServerPeriodWatch::~ServerPeriodWatch() {
    // The callback must stop before the members go: lastFrame_ and timed_ are declared after
    // client_, so they would be destroyed before the client is closed.
    jack_deactivate(client_.get());
}

int ServerPeriodWatch::process(jack_nframes_t frames, void* self) {
    auto& watch = *static_cast<ServerPeriodWatch*>(self);
    const jack_nframes_t now = jack_last_frame_time(watch.client_.get());
    // With periods of 256 frames, a cycle at 1024 is followed by one at 1280; 1536 instead counts
    // as one skip, and so does any longer gap. The sum wraps around as the frame counter does. The
    // first cycle has nothing to compare with.
    if (watch.timed_ && now != watch.lastFrame_ + frames)
        watch.skipped_.fetch_add(1);
    watch.lastFrame_ = now;
    watch.timed_ = true;
    return 0;
}

} // namespace tesseler::test
