// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Whole download of the embedded package to the simulated keyboard over a private JACK server,
// against the floor: a minimal JACK client that sends the same 896 x 46 messages and waits for
// one reply per frame. Prints both times and their ratio.
//
//   tesseler_midi_bench [ROUNDS]
#include "BackgroundOptions.h"
#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "WaitFor.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using bench::waitFor;
using Bytes = std::vector<std::uint8_t>;

const std::string keyboardName = "BenchKeyboard";

class Outcome final : public DownloadProgressListener {
public:
    void downloadStarted(std::int32_t) override {}
    void downloadProgress(std::int32_t) override {}
    void downloadFinished(bool success) override { ok = success; }
    bool ok = false;
};

double downloadSeconds() {
    FirmwareDownloader engine{std::make_unique<MidiFirmwareDownloader>()};
    const auto names = MidiInput::deviceNames();
    const auto device = std::find_if(
        engine.devices().begin(), engine.devices().end(), [&](const DownloadDevice& d) {
            return names.at(static_cast<std::size_t>(d.inputPort)) == keyboardName;
        });
    if (device == engine.devices().end())
        throw std::runtime_error("the simulated keyboard was not found");
    engine.setDevice(*device);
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

// The least a host can do: raw JACK ports, every message of a frame queued at once, the reply
// noticed in the process callback. Sending and receiving are two clients, as RtMidi makes them:
// one client with both ports would close a loop through the keyboard, and JACK delays a loop by
// a period.
class FloorClient {
public:
    FloorClient() {
        sem_init(&replied_, 0, 0);
        queue_ = jack_ringbuffer_create(1 << 16);
        sender_ = jack_client_open("BenchFloorOut", JackNoStartServer, nullptr);
        receiver_ = jack_client_open("BenchFloorIn", JackNoStartServer, nullptr);
        if (sender_ == nullptr || receiver_ == nullptr)
            throw std::runtime_error("floor: cannot open the JACK clients");
        out_ = jack_port_register(sender_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(receiver_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(sender_, &FloorClient::send, this);
        jack_set_process_callback(receiver_, &FloorClient::receive, this);
        jack_activate(sender_);
        jack_activate(receiver_);
        jack_connect(sender_, jack_port_name(out_), (keyboardName + ":midi_in").c_str());
        jack_connect(receiver_, (keyboardName + ":midi_out").c_str(), jack_port_name(in_));
    }
    ~FloorClient() {
        jack_client_close(receiver_);
        jack_client_close(sender_);
        jack_ringbuffer_free(queue_);
        sem_destroy(&replied_);
    }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    // Sends the messages and waits for one reply; its status byte.
    std::uint8_t exchange(const std::vector<Bytes>& messages) {
        for (const auto& message : messages) {
            const auto size = static_cast<std::uint32_t>(message.size());
            std::vector<char> record(sizeof size + size);
            std::memcpy(record.data(), &size, sizeof size);
            std::memcpy(record.data() + sizeof size, message.data(), size);
            jack_ringbuffer_write(queue_, record.data(), record.size());
        }
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 2;
        if (sem_timedwait(&replied_, &deadline) != 0)
            throw std::runtime_error("floor: no reply");
        return status_.load();
    }

private:
    static int receive(jack_nframes_t frames, void* self) {
        auto& floor = *static_cast<FloorClient*>(self);
        void* in = jack_port_get_buffer(floor.in_, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0 && event.size >= 2 &&
                event.buffer[event.size - 1] == KeyboardSettings::sysexEnd) {
                floor.status_.store(event.buffer[1]);
                sem_post(&floor.replied_);
            }
        }
        return 0;
    }

    static int send(jack_nframes_t frames, void* self) {
        auto& floor = *static_cast<FloorClient*>(self);
        void* out = jack_port_get_buffer(floor.out_, frames);
        jack_midi_clear_buffer(out);
        std::uint32_t size = 0;
        while (jack_ringbuffer_peek(floor.queue_, reinterpret_cast<char*>(&size), sizeof size) ==
                   sizeof size &&
               jack_ringbuffer_read_space(floor.queue_) >= sizeof size + size) {
            jack_midi_data_t* data = jack_midi_event_reserve(out, 0, size);
            if (data == nullptr)
                break;
            jack_ringbuffer_read_advance(floor.queue_, sizeof size);
            jack_ringbuffer_read(floor.queue_, reinterpret_cast<char*>(data), size);
        }
        return 0;
    }

    sem_t replied_;
    jack_ringbuffer_t* queue_ = nullptr;
    jack_client_t* sender_ = nullptr;
    jack_client_t* receiver_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<std::uint8_t> status_{0};
};

double floorSeconds(const std::vector<std::vector<Bytes>>& frames) {
    FloorClient floor;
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
    const bench::PrivateJackServer jackd{"tesseler-bench-" + std::to_string(getpid())};
    const test::ChildProcess keyboard{
        TESSELER_KEYBOARD_SIM, {"--name", keyboardName}, bench::backgroundOptions()};
    waitFor(
        [] {
            const auto inputs = MidiInput::deviceNames();
            return std::find(inputs.begin(), inputs.end(), keyboardName) != inputs.end();
        },
        "the simulated keyboard");

    const auto frames = frameMessages();
    double download = 0;
    double floor = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double d = downloadSeconds();
        const double f = floorSeconds(frames);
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
        std::cerr << "tesseler_midi_bench: " << e.what() << '\n';
        return 1;
    }
}
