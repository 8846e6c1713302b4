// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Whole download of the embedded package to a USB gadget keyboard over the kernel's ALSA
// sequencer (the program sends through a sequencer client of its own and hears the replies through
// RtMidi), against the floor: a minimal sequencer client that sends the same 896 x 46 messages and
// waits for one reply per frame. Beside them: RtMidi alone, for what RtMidi's sending would cost
// (the same messages through one RtMidiOut, the reply handed from the thread that hears it to the
// waiting one); and the floor's sending with the reply heard on another thread that wakes the
// waiting one, RtMidi's input thread as in the program ("hand-off") or a plain sequencer client's
// thread of our own ("own hand"), for what hearing on another thread costs. Runs inside the
// tests' VM, as root; prints the times, the ratio, and where each frame's time goes.
//
//   tests/alsa-vm/vm-run.sh --work DIR --modules "snd-usb-audio;dummy_hcd num=4;libcomposite;
//       usb_f_midi;snd-seq-midi" -- build/default/bench/alsa/tesseler_alsa_bench [ROUNDS
//       [unobserved]]
//
// Where the time goes: both sides note, on the monotonic clock, when each frame's first message
// is handed to the sequencer, when its last one came back from it, and when the waiting thread
// had the reply in hand. An observer client subscribed to the keyboard's output notes when the
// sequencer passed each reply on, stamped by the kernel on the observer's queue. So a frame is:
//   send   first message handed over .. last one back          (our sending)
//   answer last message back .. the sequencer passes the reply (USB, the keyboard, USB)
//   wake   the sequencer passes the reply .. the waiter has it  (hand-off to the waiting thread)
//   next   the waiter has the reply .. the next frame's first message (the engine between frames)
// and, for the program, what "next" is made of, from the calls the engine makes in it:
//   judge    the reply in hand .. the check for a reply beyond one per frame
//   check    that check
//   report   the check done .. the listener told the progress
//   build    the progress told .. the next request begun (taking and building the next frame)
//   request  beginning the next request
//   encode   the request begun .. its first message handed to the platform
#include "UsbGadgetKeyboard.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiFirmwareDownloader.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <rtmidi/RtMidi.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The moments of one frame, in seconds on the monotonic clock.
struct FrameTimes {
    double firstSent = 0; // the first message handed to the sequencer
    double lastSent = 0;  // the call that handed over the last one returned
    double replied = 0;   // the waiting thread had the reply
    double inSends = 0;   // of firstSent..lastSent, the time inside the calls that send
    // The program's, after this frame's reply: the check for a second reply, and the progress.
    double checkIn = 0, checkOut = 0, told = 0;
    // The program's, before this frame's first message: its request begun.
    double requestIn = 0, requestOut = 0;
};

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

class Outcome final : public DownloadProgressListener {
public:
    explicit Outcome(std::vector<FrameTimes>& frames) : frames_(frames) {}
    void downloadStarted(std::int32_t) override {}
    void downloadProgress(std::int32_t) override {
        if (!frames_.empty())
            frames_.back().told = now();
    }
    void downloadFinished(bool success) override { ok = success; }
    bool ok = false;

private:
    std::vector<FrameTimes>& frames_;
};

// The program's platform, with the moments of each frame noted around its calls.
class TimedPlatform final : public FirmwareDownloader::Platform {
public:
    TimedPlatform(std::vector<FrameTimes>& frames, double& opened)
        : frames_(frames), opened_(opened) {}
    std::vector<DownloadDevice> enumerateDevices() override { return midi_.enumerateDevices(); }
    bool open(const DownloadDevice& device) override {
        const bool ready = midi_.open(device);
        opened_ = now();
        return ready;
    }
    void close() override { midi_.close(); }
    void expectReply() override {
        const double in = now();
        midi_.expectReply();
        const double out = now();
        frames_.emplace_back();
        frames_.back().requestIn = in;
        frames_.back().requestOut = out;
        first_ = true;
    }
    bool send(const std::vector<std::uint8_t>& message) override {
        if (first_ && !frames_.empty())
            frames_.back().firstSent = now();
        first_ = false;
        const double before = now();
        const bool sent = midi_.send(message);
        if (!frames_.empty()) {
            frames_.back().lastSent = now();
            frames_.back().inSends += frames_.back().lastSent - before;
        }
        return sent;
    }
    void requestSent() override { midi_.requestSent(); }
    std::vector<std::uint8_t> receiveReply() override {
        auto reply = midi_.receiveReply();
        if (!frames_.empty())
            frames_.back().replied = now();
        return reply;
    }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds wait) override {
        const double in = now();
        auto unexpected = midi_.unexpectedReply(wait);
        if (!frames_.empty() && frames_.back().checkIn == 0) {
            frames_.back().checkIn = in;
            frames_.back().checkOut = now();
        }
        return unexpected;
    }
    bool confirm(const DownloadDevice& device) override { return midi_.confirm(device); }

private:
    MidiFirmwareDownloader midi_;
    std::vector<FrameTimes>& frames_;
    double& opened_;
    bool first_ = false;
};

struct Run {
    double seconds = 0; // the whole exchange: loader request to the last reply
    // The whole call: the program's download, ports opened and closed and the listening after
    // the last reply; the floor's client opened, its exchange, the client closed.
    double whole = 0;
    std::vector<FrameTimes> frames; // the loader's first, then each frame's
    std::vector<double> replies;    // when the sequencer passed each reply on
    // From the start to the loader's reply in hand: the program's ports opened and the loader
    // exchange; the floor's client opened and the same exchange.
    double opening = 0;
    double start = 0; // when the whole call began
};

// A sequencer client that hears what the keyboard sends, and notes when each whole reply came: its
// own thread wakes on the same event as the client under test, so a reply is seen as early as
// that client can see it.
class ReplyObserver {
public:
    explicit ReplyObserver(int keyboardClient) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, 0) < 0)
            throw std::runtime_error("observer: cannot open the sequencer");
        snd_seq_set_client_name(seq_, "Bench Observer");
        port_ = snd_seq_create_simple_port(seq_, "observer",
                                           SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0)
            throw std::runtime_error("observer: cannot make its port");
        if (snd_seq_connect_from(seq_, port_, keyboardClient, 0) < 0)
            throw std::runtime_error("observer: cannot connect to the keyboard");
        reader_ = std::thread{[this] { read(); }};
    }
    ~ReplyObserver() {
        stop_ = true;
        reader_.join();
        snd_seq_close(seq_);
    }
    ReplyObserver(const ReplyObserver&) = delete;
    ReplyObserver& operator=(const ReplyObserver&) = delete;

    // The replies passed on since the last take, in order, once `expected` of them came (or a
    // second passed): its thread may still be reading the last one.
    std::vector<double> take(std::size_t expected = 0) {
        const auto deadline = Clock::now() + std::chrono::seconds{1};
        std::unique_lock lock{mutex_};
        while (replies_.size() < expected && Clock::now() < deadline) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
            lock.lock();
        }
        return std::exchange(replies_, {});
    }

    // Waits until `count` replies came since the last take; false after two seconds.
    bool await(std::size_t count) {
        std::unique_lock lock{mutex_};
        return arrived_.wait_for(lock, std::chrono::seconds{2},
                                 [&] { return replies_.size() >= count; });
    }

private:
    void read() {
        pollfd ready{};
        snd_seq_poll_descriptors(seq_, &ready, 1, POLLIN);
        while (!stop_) {
            if (snd_seq_event_input_pending(seq_, 1) == 0 && ::poll(&ready, 1, 100) <= 0)
                continue;
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(seq_, &event) < 0 || event->type != SND_SEQ_EVENT_SYSEX)
                continue;
            const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
            if (event->data.ext.len == 0 || data[event->data.ext.len - 1] != 0xF7)
                continue;
            const double at = now();
            {
                const std::lock_guard lock{mutex_};
                replies_.push_back(at);
            }
            arrived_.notify_all();
        }
    }

    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<double> replies_;
    std::thread reader_;
};

Run programRun(const std::string& deviceName, ReplyObserver* observer) {
    Run run;
    double opened = 0;
    auto platform = std::make_unique<TimedPlatform>(run.frames, opened);
    FirmwareDownloader engine{std::move(platform)};
    const auto device = std::find_if(engine.devices().begin(), engine.devices().end(),
                                     [&](const DownloadDevice& d) { return d.name == deviceName; });
    if (device == engine.devices().end())
        throw std::runtime_error("the keyboard " + deviceName + " was not found");
    engine.setDevice(*device);
    engine.setFirmware(std::make_unique<PkgFirmware>(TESSELER_EMBEDDED_PACKAGE_FILE));
    Outcome outcome{run.frames};
    engine.setListener(&outcome);
    if (observer != nullptr)
        observer->take();
    run.frames.clear();
    run.frames.emplace_back(); // the loader's, timed from outside: its request is inside open()
    const double start = now();
    run.frames.back().firstSent = start;
    engine.download(*engine.firmware());
    run.whole = now() - start;
    if (!outcome.ok)
        throw std::runtime_error("the download failed: " + engine.lastError());
    if (observer != nullptr)
        run.replies = observer->take(run.frames.size());
    // The loader request goes out inside the ports' opening: the exchange starts with it.
    run.seconds = run.frames.back().replied - start;
    run.opening = opened - start;
    run.start = start;
    return run;
}

// The least a sequencer client can do: one port connected both ways to the keyboard's, every
// message of a frame sent directly (no queue), the reply read as it comes. Without `hears`, only
// the sending half.
class FloorClient {
public:
    explicit FloorClient(int keyboardClient, bool hears = true) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            throw std::runtime_error("floor: cannot open the sequencer");
        snd_seq_set_client_name(seq_, "Bench Floor");
        port_ = snd_seq_create_simple_port(seq_, "floor",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                               SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0 || snd_seq_connect_to(seq_, port_, keyboardClient, 0) < 0 ||
            (hears && snd_seq_connect_from(seq_, port_, keyboardClient, 0) < 0))
            throw std::runtime_error("floor: cannot connect to the keyboard");
    }
    ~FloorClient() { snd_seq_close(seq_); }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    // Sends the messages and waits for one whole reply; its status byte.
    std::uint8_t exchange(const std::vector<Bytes>& messages, FrameTimes& times) {
        send(messages, times);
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
        times.replied = now();
        return reply.size() >= 2 ? reply[1] : 0;
    }

    void send(const std::vector<Bytes>& messages, FrameTimes& times) {
        times.firstSent = now();
        for (const auto& message : messages) {
            const double before = now();
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_source(&event, port_);
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
            if (snd_seq_event_output_direct(seq_, &event) < 0)
                throw std::runtime_error("floor: cannot send");
            times.inSends += now() - before;
        }
        times.lastSent = now();
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

Run floorRun(int keyboardClient, const std::vector<std::vector<Bytes>>& frames,
             ReplyObserver* observer) {
    Run run;
    run.frames.resize(frames.size() + 1);
    const auto loader = KeyboardSettings::loaderRequest();
    if (observer != nullptr)
        observer->take();
    const double start = now();
    {
        FloorClient floor{keyboardClient};
        if (floor.exchange({Bytes(loader.begin(), loader.end())}, run.frames[0]) !=
            KeyboardSettings::loaderReady)
            throw std::runtime_error("floor: the loader did not start");
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (floor.exchange(frames[k], run.frames[k + 1]) != KeyboardSettings::frameAccepted)
                throw std::runtime_error("floor: a frame was rejected");
    }
    run.whole = now() - start;
    run.seconds = run.frames.back().replied - run.frames.front().firstSent;
    run.opening = run.frames.front().replied - start;
    run.start = start;
    if (observer != nullptr)
        run.replies = observer->take(run.frames.size());
    return run;
}

// RtMidi as its users use it, without the program around it: one RtMidiOut sends the same
// messages, and a thread that hears the reply wakes the waiting one, as RtMidi's input thread
// wakes the program's.
Run rtmidiRun(const std::string& deviceName, const std::vector<std::vector<Bytes>>& frames,
              ReplyObserver* observer) {
    RtMidiOut out{RtMidi::LINUX_ALSA, "Bench RtMidi"};
    unsigned int number = out.getPortCount();
    for (unsigned int k = 0; k < out.getPortCount(); ++k)
        if (out.getPortName(k) == deviceName)
            number = k;
    if (number == out.getPortCount())
        throw std::runtime_error("rtmidi: the keyboard " + deviceName + " was not found");
    out.openPort(number, "output");
    Run run;
    run.frames.resize(frames.size() + 1);
    const auto loader = KeyboardSettings::loaderRequest();
    if (observer != nullptr)
        observer->take();
    const auto exchange = [&](const std::vector<Bytes>& messages, std::size_t k) {
        FrameTimes& times = run.frames[k];
        times.firstSent = now();
        for (const auto& message : messages) {
            const double before = now();
            out.sendMessage(message.data(), message.size());
            times.inSends += now() - before;
        }
        times.lastSent = now();
        if (!observer->await(k + 1))
            throw std::runtime_error("rtmidi: no reply");
        times.replied = now();
    };
    exchange({Bytes(loader.begin(), loader.end())}, 0);
    for (std::size_t k = 0; k < frames.size(); ++k)
        exchange(frames[k], k + 1);
    run.seconds = run.frames.back().replied - run.frames.front().firstSent;
    run.whole = run.seconds;
    if (observer != nullptr)
        run.replies = observer->take(run.frames.size());
    return run;
}

// Who hears the reply when the floor's sending waits on another thread.
enum class Hearing {
    rtmidi,    // RtMidi's input thread, as MidiInput and MidiFirmwareDownloader::onMidiInput do
    ownThread, // a sequencer client of our own read by a thread of its own (the ReplyObserver)
};

// The floor's sending with the program's way of hearing: another thread gathers the reply and
// wakes the waiting thread. What it takes beyond the floor is the hand-off's cost.
Run handOffRun(Hearing hearing, const std::string& deviceName, int keyboardClient,
               const std::vector<std::vector<Bytes>>& frames, ReplyObserver* observer) {
    struct Heard {
        std::mutex mutex;
        std::condition_variable arrived;
        Bytes gathering;
        std::vector<Bytes> replies;
    } heard;
    RtMidiIn in{RtMidi::LINUX_ALSA, "Bench Hand-off"};
    unsigned int number = in.getPortCount();
    for (unsigned int k = 0; k < in.getPortCount(); ++k)
        if (in.getPortName(k) == deviceName)
            number = k;
    if (number == in.getPortCount())
        throw std::runtime_error("hand-off: the keyboard " + deviceName + " was not found");
    in.ignoreTypes(false, true, true);
    in.setCallback(
        [](double, std::vector<unsigned char>* message, void* data) {
            auto& into = *static_cast<Heard*>(data);
            const std::lock_guard lock{into.mutex};
            into.gathering.insert(into.gathering.end(), message->begin(), message->end());
            if (!into.gathering.empty() && into.gathering.back() == KeyboardSettings::sysexEnd) {
                into.replies.push_back(std::exchange(into.gathering, {}));
                into.arrived.notify_one();
            }
        },
        &heard);
    in.openPort(number, "input");
    FloorClient floor{keyboardClient, false};
    Run run;
    run.frames.resize(frames.size() + 1);
    const auto loader = KeyboardSettings::loaderRequest();
    if (observer != nullptr)
        observer->take();
    std::optional<ReplyObserver> own;
    if (hearing == Hearing::ownThread)
        own.emplace(keyboardClient);
    const auto exchange = [&](const std::vector<Bytes>& messages, std::size_t k) -> std::uint8_t {
        floor.send(messages, run.frames[k]);
        if (own) {
            // It notes only that a whole reply came; the other runs check what the replies say.
            if (!own->await(k + 1))
                throw std::runtime_error("own thread: no reply");
            run.frames[k].replied = now();
            return k == 0 ? KeyboardSettings::loaderReady : KeyboardSettings::frameAccepted;
        }
        std::unique_lock lock{heard.mutex};
        if (!heard.arrived.wait_for(lock, std::chrono::seconds{2},
                                    [&] { return heard.replies.size() > k; }))
            throw std::runtime_error("hand-off: no reply");
        run.frames[k].replied = now();
        return heard.replies[k].size() >= 2 ? heard.replies[k][1] : 0;
    };
    if (exchange({Bytes(loader.begin(), loader.end())}, 0) != KeyboardSettings::loaderReady)
        throw std::runtime_error("hand-off: the loader did not start");
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (exchange(frames[k], k + 1) != KeyboardSettings::frameAccepted)
            throw std::runtime_error("hand-off: a frame was rejected");
    run.seconds = run.frames.back().replied - run.frames.front().firstSent;
    run.whole = run.seconds;
    if (observer != nullptr)
        run.replies = observer->take(run.frames.size());
    return run;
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

// The frames alone: from the loader's reply passed on to the last frame's reply in hand.
double framesSeconds(const Run& run) {
    const double from = run.replies.empty() ? run.frames[1].firstSent : run.replies.front();
    return run.frames.back().replied - from;
}

// Milliseconds per frame in each part, means over the frames (the loader's left out).
struct Parts {
    double send = 0, inSends = 0, answer = 0, wake = 0, next = 0;
    bool observed = false; // every reply was seen by the observer
    // What "next" is made of, where the engine's calls were timed (the program only).
    double judge = 0, check = 0, report = 0, build = 0, request = 0, encode = 0;
    bool between = false;
};

Parts partsOf(const Run& run) {
    Parts parts;
    const auto& f = run.frames;
    const std::size_t frames = f.size() - 1;
    parts.observed = run.replies.size() == f.size();
    for (std::size_t k = 1; k < f.size(); ++k) {
        parts.send += f[k].lastSent - f[k].firstSent;
        parts.inSends += f[k].inSends;
        if (parts.observed) {
            parts.answer += run.replies[k] - f[k].lastSent;
            parts.wake += f[k].replied - run.replies[k];
        }
        if (k + 1 < f.size()) {
            parts.next += f[k + 1].firstSent - f[k].replied;
            // Each stamp only where the engine made the call before the next frame.
            const auto& a = f[k];
            const auto& b = f[k + 1];
            double at = a.replied;
            const auto part = [&](double& into, double until) {
                if (until >= at) {
                    into += until - at;
                    at = until;
                }
            };
            part(parts.judge, a.checkIn);
            part(parts.check, a.checkOut);
            part(parts.report, a.told);
            part(parts.build, b.requestIn);
            part(parts.request, b.requestOut);
            part(parts.encode, b.firstSent);
            parts.between = parts.between || b.requestIn > 0;
        }
    }
    const double ms = 1000.0 / static_cast<double>(frames);
    parts.send *= ms;
    parts.inSends *= ms;
    parts.answer *= ms;
    parts.wake *= ms;
    const double between = 1000.0 / static_cast<double>(frames - 1);
    parts.next *= between;
    for (double* p :
         {&parts.judge, &parts.check, &parts.report, &parts.build, &parts.request, &parts.encode})
        *p *= between;
    return parts;
}

void print(const char* who, const Run& run) {
    const Parts p = partsOf(run);
    std::printf("  %-8s %7.2f s  per frame: send %6.3f ms (in the send calls %6.3f ms)", who,
                run.seconds, p.send, p.inSends);
    if (p.observed)
        std::printf(", answer %6.3f ms, wake %6.3f ms", p.answer, p.wake);
    else if (!run.replies.empty())
        std::printf(", (%zu replies observed of %zu)", run.replies.size(), run.frames.size());
    std::printf(
        ", next %6.3f ms; loader to first frame %.1f ms", p.next,
        1000 * (run.frames.size() > 1 ? run.frames[1].firstSent - run.frames[0].firstSent : 0));
    if (run.opening > 0)
        std::printf("; opened and the loader ready %.1f ms; last reply to the call's end %.1f ms",
                    1000 * run.opening, 1000 * (run.start + run.whole - run.frames.back().replied));
    std::printf("\n");
    if (p.between)
        std::printf("           next: judge %6.3f ms, check %6.3f ms, report %6.3f ms, build %6.3f "
                    "ms, request %6.3f ms, encode %6.3f ms\n",
                    p.judge, p.check, p.report, p.build, p.request, p.encode);
}

int run(int rounds, bool observed) {
    const test::UsbGadgetKeyboard keyboard{"Olvane"};
    const auto frames = frameMessages();
    std::optional<ReplyObserver> observing;
    if (observed)
        observing.emplace(keyboard.client());
    ReplyObserver* observer = observing ? &*observing : nullptr;
    std::vector<double> ratios;
    std::vector<double> frameRatios;
    double programTotal = 0;
    double floorTotal = 0;
    double programWhole = 0;
    double floorWhole = 0;
    double rtmidiTotal = 0;
    double handOffTotal = 0;
    double ownThreadTotal = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Turn about, so that neither always runs on a warmer machine.
        const bool floorFirst = round % 2 == 0;
        Run f;
        if (floorFirst)
            f = floorRun(keyboard.client(), frames, observer);
        const Run d = programRun(keyboard.deviceName(), observer);
        if (!floorFirst)
            f = floorRun(keyboard.client(), frames, observer);
        const Run r =
            observer != nullptr ? rtmidiRun(keyboard.deviceName(), frames, observer) : Run{};
        const Run h =
            handOffRun(Hearing::rtmidi, keyboard.deviceName(), keyboard.client(), frames, observer);
        const Run t = handOffRun(Hearing::ownThread, keyboard.deviceName(), keyboard.client(),
                                 frames, observer);
        ratios.push_back(d.seconds / f.seconds);
        frameRatios.push_back(framesSeconds(d) / framesSeconds(f));
        std::printf("round %d: download %.2f s, floor %.2f s, ratio %.3f; the frames alone "
                    "%.2f s / %.2f s = %.3f; the whole calls %.2f s / %.2f s = %.3f\n",
                    round, d.seconds, f.seconds, ratios.back(), framesSeconds(d), framesSeconds(f),
                    frameRatios.back(), d.whole, f.whole, d.whole / f.whole);
        print("program", d);
        print("floor", f);
        if (observer != nullptr)
            print("RtMidi", r);
        print("hand-off", h);
        print("own hand", t);
        rtmidiTotal += r.seconds;
        handOffTotal += h.seconds;
        ownThreadTotal += t.seconds;
        std::fflush(stdout);
        programTotal += d.seconds;
        floorTotal += f.seconds;
        programWhole += d.whole;
        floorWhole += f.whole;
    }
    if (observer != nullptr)
        std::printf("RtMidi alone (same messages, no engine) / floor = %.3f\n",
                    rtmidiTotal / floorTotal);
    std::printf("the floor hearing through RtMidi (the hand-off) / floor = %.3f; through a thread "
                "of its own = %.3f\n",
                handOffTotal / floorTotal, ownThreadTotal / floorTotal);
    std::sort(ratios.begin(), ratios.end());
    std::sort(frameRatios.begin(), frameRatios.end());
    std::printf("download %.2f s, floor %.2f s (means of %d rounds, %zu frames of 46 messages), "
                "download / floor = %.3f (rounds %.3f to %.3f, median %.3f; the frames alone "
                "%.3f to %.3f, median %.3f)\n",
                programTotal / rounds, floorTotal / rounds, rounds, frames.size(),
                programTotal / floorTotal, ratios.front(), ratios.back(), ratios[ratios.size() / 2],
                frameRatios.front(), frameRatios.back(), frameRatios[frameRatios.size() / 2]);
    std::printf("the whole calls (ports or client opened and closed, the program's listening after "
                "the last reply): %.2f s / %.2f s = %.3f\n",
                programWhole / rounds, floorWhole / rounds, programWhole / floorWhole);
    return 0;
}

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // "unobserved": no observer client, whose thread competes for the processors with the
    // threads under test; the parts of a frame are then not told, only the times.
    const bool observed = !(argc > 2 && std::string_view{argv[2]} == "unobserved");
    try {
        return tesseler::run(rounds, observed);
    } catch (const std::exception& e) {
        std::cerr << "tesseler_alsa_bench: " << e.what() << '\n';
        return 1;
    }
}
