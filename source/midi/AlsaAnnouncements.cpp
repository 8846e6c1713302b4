// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "AlsaAnnouncements.h"

#include "midi/MidiSystem.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <poll.h>
#include <string>

namespace tesseler {

// Reports that sequencer clients or ports may have changed, and lists the current ports, through
// one non-blocking sequencer handle. listen() subscribes a port of its own to the system's
// announcements, await() sleeps until one arrives, a stop is requested or the deadline passes, and
// ports() walks the clients to build a fresh listing. Without a sequencer the handle stays null,
// ports() is empty and await() is merely a sleep that a stop can cut short.
void AlsaAnnouncements::SequencerCloser::operator()(_snd_seq* sequencer) const {
    snd_seq_close(sequencer);
}

AlsaAnnouncements::AlsaAnnouncements() {
    snd_seq_t* sequencer = nullptr;
    // await() depends on SND_SEQ_NONBLOCK: it reads until a read fails, and a blocking read on an
    // empty queue would wait for the next event instead.
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return;
    sequencer_.reset(sequencer);
    // One of ours: the program's listings leave it out.
    snd_seq_set_client_name(sequencer, std::string{MidiSystem::clientName}.c_str());
}

AlsaAnnouncements::~AlsaAnnouncements() = default;

bool AlsaAnnouncements::listen() {
    if (!sequencer_)
        return false;
    // A repeated call must not create a second port and subscription. After a failure listening_
    // stays false, so a later call tries again.
    if (listening_)
        return true;
    const int port = snd_seq_create_simple_port(sequencer_.get(), "announcements",
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    listening_ = port >= 0 && snd_seq_connect_from(sequencer_.get(), port, SND_SEQ_CLIENT_SYSTEM,
                                                   SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0;
    return listening_;
}

bool AlsaAnnouncements::await(std::stop_token stop, Clock::time_point deadline) {
    // If the stop was already requested, the callback runs right here. One that comes after the
    // check below but before poll() still ends the wait, because the notice stays readable until
    // it is taken.
    const std::stop_callback waker{stop, [this] { wake_.post(); }};
    const int count = listening_ ? snd_seq_poll_descriptors_count(sequencer_.get(), POLLIN) : 0;
    // Slot 0 is for the wake-up descriptor and the sequencer's follow from slot 1. The max keeps a
    // negative error count from turning into a huge size.
    std::vector<pollfd> watched(static_cast<std::size_t>(std::max(count, 0)) + 1);
    if (count > 0)
        snd_seq_poll_descriptors(sequencer_.get(), watched.data() + 1,
                                 static_cast<unsigned int>(count), POLLIN);
    watched[0] = {wake_.fileDescriptor(), POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The check on left also guards poll(), for which a negative timeout means no limit. The cast
    // truncates, so a remainder of 0.7 ms counts as 0 and is not waited for.
    if (!stop.stop_requested() && left > 0)
        poll(watched.data(), watched.size(), static_cast<int>(left));
    // Taken even when not listening, or a leftover notice would end the next wait at once.
    wake_.take();
    if (!listening_)
        return false;
    // What each announcement says does not matter: the listing that follows tells.
    bool announced = false;
    snd_seq_event_t* event = nullptr;
    // Empties the queue, so a burst of announcements gives one true rather than a wake-up for
    // each.
    while (snd_seq_event_input(sequencer_.get(), &event) >= 0)
        announced = true;
    return announced;
}

std::vector<std::string> AlsaAnnouncements::ports() {
    std::vector<std::string> ports;
    if (!sequencer_)
        return ports;
    const int self = snd_seq_client_id(sequencer_.get());
    // On the stack: nothing to free.
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The query looks for the next client after the one in this structure and writes it back
    // there, so -1 starts before the first and the structure serves as the cursor.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer_.get(), client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        const std::string name = snd_seq_client_info_get_name(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self || MidiSystem::isOwnPort(name + ":"))
            continue;
        snd_seq_port_info_set_client(port, id);
        // The port structure is reused, so the search has to be rewound for each client.
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(sequencer_.get(), port) >= 0) {
            const unsigned int caps = snd_seq_port_info_get_capability(port);
            // Both bits are needed: a port with READ but not SUBS_READ cannot be subscribed to by
            // others and does not count as readable.
            const bool readable = (caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
                                  (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
            const bool writable = (caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
                                  (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
            if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0 || (!readable && !writable))
                continue;
            // An entry reads like "Bench Keys:Port 1 20:0 r w". The numbers tell apart devices of
            // the same name, and the flags make a change of direction alter the listing.
            ports.push_back(name + ":" + snd_seq_port_info_get_name(port) + " " +
                            std::to_string(id) + ":" +
                            std::to_string(snd_seq_port_info_get_port(port)) +
                            (readable ? " r" : "") + (writable ? " w" : ""));
        }
    }
    return ports;
}

} // namespace tesseler
