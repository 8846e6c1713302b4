// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Whole download of the embedded package to a USB gadget keyboard over the kernel's ALSA
// sequencer, against the floor: a minimal sequencer client that sends the same 896 x 46 messages
// and waits for one reply per frame. Runs inside the tests' VM, as root; prints both times and
// their ratio.
//
//   tests/alsa-vm/vm-run.sh --work DIR --modules "snd-usb-audio;dummy_hcd num=4;libcomposite;
//       usb_f_midi;snd-seq-midi" -- build/default/bench/alsa/tesseler_alsa_bench [ROUNDS]
#include "UsbGadgetKeyboard.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiFirmwareDownloader.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

class Outcome final : public DownloadProgressListener {
public:
    void downloadStarted(std::int32_t) override {}
    void downloadProgress(std::int32_t) override {}
    void downloadFinished(bool success) override { ok = success; }
    bool ok = false;
};

double downloadSeconds(const std::string& deviceName) {
    FirmwareDownloader engine{std::make_unique<MidiFirmwareDownloader>()};
    const auto device = std::find_if(engine.devices().begin(), engine.devices().end(),
                                     [&](const DownloadDevice& d) { return d.name == deviceName; });
    if (device == engine.devices().end())
        throw std::runtime_error("the keyboard " + deviceName + " was not found");
    engine.setInputPort(device->inputPort);
    engine.setOutputPort(device->outputPort);
    engine.setFirmware(std::make_unique<PkgFirmware>(TESSELER_EMBEDDED_PACKAGE_FILE));
    Outcome outcome;
    engine.setListener(&outcome);
    const auto start = Clock::now();
    engine.download(*engine.firmware());
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!outcome.ok)
        throw std::runtime_error("the download failed: " + engine.lastError());
    return took.count();
}

// The least a sequencer client can do: one port connected both ways to the keyboard's, every
// message of a frame sent directly (no queue), the reply read as it comes.
class FloorClient {
public:
    explicit FloorClient(int keyboardClient) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            throw std::runtime_error("floor: cannot open the sequencer");
        snd_seq_set_client_name(seq_, "Bench Floor");
        port_ = snd_seq_create_simple_port(seq_, "floor",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                               SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0 || snd_seq_connect_to(seq_, port_, keyboardClient, 0) < 0 ||
            snd_seq_connect_from(seq_, port_, keyboardClient, 0) < 0)
            throw std::runtime_error("floor: cannot connect to the keyboard");
    }
    ~FloorClient() { snd_seq_close(seq_); }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    // Sends the messages and waits for one whole reply; its status byte.
    std::uint8_t exchange(const std::vector<Bytes>& messages) {
        for (const auto& message : messages) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_source(&event, port_);
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
            if (snd_seq_event_output_direct(seq_, &event) < 0)
                throw std::runtime_error("floor: cannot send");
        }
        Bytes reply;
        while (reply.empty() || reply.back() != KeyboardSettings::sysexEnd) {
            pollfd ready{};
            snd_seq_poll_descriptors(seq_, &ready, 1, POLLIN);
            if (snd_seq_event_input_pending(seq_, 1) == 0 && ::poll(&ready, 1, 2000) <= 0)
                throw std::runtime_error("floor: no reply");
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(seq_, &event) >= 0 && event->type == SND_SEQ_EVENT_SYSEX) {
                const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                reply.insert(reply.end(), data, data + event->data.ext.len);
            }
        }
        return reply.size() >= 2 ? reply[1] : 0;
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

double floorSeconds(int keyboardClient, const std::vector<std::vector<Bytes>>& frames) {
    FloorClient floor{keyboardClient};
    const auto loader = KeyboardSettings::loaderRequest();
    const auto start = Clock::now();
    if (floor.exchange({Bytes(loader.begin(), loader.end())}) != KeyboardSettings::loaderReady)
        throw std::runtime_error("floor: the loader did not start");
    for (const auto& messages : frames)
        if (floor.exchange(messages) != KeyboardSettings::frameAccepted)
            throw std::runtime_error("floor: a frame was rejected");
    const std::chrono::duration<double> took = Clock::now() - start;
    return took.count();
}

std::vector<std::vector<Bytes>> frameMessages() {
    PkgFirmware firmware{TESSELER_EMBEDDED_PACKAGE_FILE};
    std::vector<std::vector<Bytes>> frames;
    while (firmware.hasNextFrame()) {
        const auto frame = firmware.nextFrame();
        std::vector<Bytes> messages;
        for (std::size_t at = 0; at < frame->size(); at += FirmwareDownloader::chunkBytes) {
            const auto length = std::min(FirmwareDownloader::chunkBytes, frame->size() - at);
            messages.push_back(
                FirmwareDownloader::encodeMessage({frame->bytes().data() + at, length}));
        }
        frames.push_back(std::move(messages));
    }
    return frames;
}

int run(int rounds) {
    const test::UsbGadgetKeyboard keyboard{"Olvane"};
    const auto frames = frameMessages();
    double download = 0;
    double floor = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Turn about, so that neither always runs on a warmer machine.
        const bool floorFirst = round % 2 == 0;
        const double f1 = floorFirst ? floorSeconds(keyboard.client(), frames) : 0;
        const double d = downloadSeconds(keyboard.deviceName());
        const double f = floorFirst ? f1 : floorSeconds(keyboard.client(), frames);
        std::cout << "round " << round << ": download " << d << " s, floor " << f << " s, ratio "
                  << d / f << std::endl;
        download += d;
        floor += f;
    }
    std::cout << "download " << download / rounds << " s, floor " << floor / rounds << " s ("
              << frames.size() << " frames of 46 messages), download / floor = " << download / floor
              << std::endl;
    return 0;
}

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        return tesseler::run(rounds);
    } catch (const std::exception& e) {
        std::cerr << "tesseler_alsa_bench: " << e.what() << '\n';
        return 1;
    }
}
