// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "DeviceAnnouncements.h"

#include <cstdint>
#include <memory>

namespace tesseler {

class JackClient;
class MidiSystem;

// The JACK server's reports of ports registered and gone, as the program's one client receives
// them (JackClient::portRegistered counts them on JACK's notification thread; the wait and the
// listing run here, on the watch's thread). It listens to the client the MidiSystem holds and
// opens none but for the first listing: when the server goes away the devices are gone (a
// change), and the client the next discovery opens once it is back is listened to from the next
// deadline on.
class JackAnnouncements final : public DeviceAnnouncements {
public:
    // `midi` must outlive this object.
    explicit JackAnnouncements(MidiSystem& midi);
    ~JackAnnouncements() override;

    bool listen() override;
    bool await(std::stop_token stop, Clock::time_point deadline) override;
    std::vector<std::string> ports() override;

private:
    MidiSystem& midi_;
    std::shared_ptr<JackClient> client_; // the one listened to
    std::uint64_t seen_ = 0;             // its port changes taken so far
    bool heard_ = false;                 // whether it was there to hear at the last look
    bool listed_ = false;
};

} // namespace tesseler
