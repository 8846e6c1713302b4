// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "DeviceAnnouncements.h"
#include "midi/NoticePipe.h"

#include <memory>

struct _snd_seq;

namespace tesseler {

// The ALSA sequencer's announcements of clients and ports that start, change or leave, read with
// a sequencer client of our own subscribed to the system's announce port (RtMidi offers none).
// It opens no MIDI port: its one port only receives the announcements, and is not exported.
class AlsaAnnouncements final : public DeviceAnnouncements {
public:
    // Opens the sequencer; without one the object hears nothing and lists no port.
    AlsaAnnouncements();
    ~AlsaAnnouncements() override;

    bool listen() override;
    bool await(std::stop_token stop, Clock::time_point deadline) override;
    std::vector<std::string> ports() override;

private:
    struct SequencerCloser {
        void operator()(_snd_seq* sequencer) const;
    };

    std::unique_ptr<_snd_seq, SequencerCloser> sequencer_;
    NoticePipe wake_; // ends a wait when a stop is asked for
    bool listening_ = false;
};

} // namespace tesseler
