// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "midi/MidiSystem.h"
#include "midi/NoticePipe.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tesseler {

class DeviceAnnouncements;

// Notices when the MIDI devices change, as the MIDI system announces it: on JACK the ports the
// server reports registered or gone to the program's one client, on ALSA the sequencer's
// announcements of clients and ports. After each announcement the watch lists the devices' ports
// and posts a notice only when they differ from the last listing, so the program's own ports
// (probes, downloads, reports) never set it off. On other systems it hears nothing.
//
// Threads: made, started, asked and destroyed on one thread (the window's, the command's); the
// announcements are awaited and the ports listed on the watch's own thread, which the
// destructor stops and joins. The notice goes through a pipe whose descriptor the owner watches.
class MidiDeviceWatch {
public:
    // Takes the first listing now, so that a change between this and start() is noticed too.
    // `midi` must outlive this object.
    explicit MidiDeviceWatch(MidiSystem& midi);
    ~MidiDeviceWatch();
    MidiDeviceWatch(const MidiDeviceWatch&) = delete;
    MidiDeviceWatch& operator=(const MidiDeviceWatch&) = delete;

    // Starts listening on the watch's thread. On JACK this makes the program's client run:
    // called after the first discovery, which then made its probe ports while nothing reported
    // to the client yet, which is quicker.
    void start();

    // Readable while a change waits to be taken.
    int fileDescriptor() const { return notices_.fileDescriptor(); }
    // True when the devices changed since the last call.
    bool takeChange() { return notices_.take(); }

    // How often the watch looks again without an announcement: for a JACK server that went away
    // (its loss wakes nobody) or came back, and anything a look right after an announcement
    // did not see yet.
    static constexpr std::chrono::seconds recheck{2};
    // How long after a notice the keyboards are best looked for, each further notice putting it
    // off as long again: a bridge registers a device's ports one after the other, so a burst of
    // notices makes one discovery.
    static constexpr std::chrono::milliseconds settle{250};

private:
    void run(std::stop_token stop);

    std::unique_ptr<DeviceAnnouncements> announcements_;
    std::vector<std::string> ports_; // the last listing; the watch's thread's once started
    NoticePipe notices_;
    std::jthread thread_; // last: it uses everything above
};

} // namespace tesseler
