// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Whole download of the embedded package to the simulated keyboard, against the floor: a minimal
// JACK client of our own that sends the same loader request and 896 x 46 messages and waits for
// one reply per frame, side by side in one run, on each server users run: jackd asynchronous and
// synchronous (period 256), PipeWire's libjack at quantum 256 and 1024; each quiet and with one
// core busy (`sh -c 'while :; do :; done'`). Prints a table of times, ratios and server cycles per
// frame, and where the cycles go: an observer client sees every message to and from the keyboard
// and notes the cycle in which it passed.
//
//   tesseler_midi_bench [--rounds N] [ROW...]
//
// ROW is jackd-async, jackd-sync, pipewire-256 or pipewire-1024, with "+busy" for one busy core;
// all eight without any. On an asynchronous server with a core busy both may fail (the server
// drops a late client's events): that row counts completions of N rounds.
#include "BackgroundOptions.h"
#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "PrivatePipeWire.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "firmware/DownloadProgressListener.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <memory>
#include <optional>
#include <semaphore.h>
#include <sstream>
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

// Notes the server cycle of every message sent to the keyboard and of every reply it sends.
// Its ports only read, so the server runs it after both writers: it sees a message in the cycle
// that wrote it. The requests' port is connected to whatever sends to the keyboard, as it
// appears, by a thread of its own.
class Observer {
public:
    struct Event {
        std::uint64_t cycle;
        bool reply;
    };
    struct Gaps {
        std::uint64_t cycles = 0; // from the first request to the last reply
        std::size_t requests = 0; // messages to the keyboard
        std::size_t replies = 0;
        std::uint64_t xruns = 0;       // as the server reported them
        double lastRequestToReply = 0; // mean over frames, in cycles
        double replyToNextRequest = 0;
    };

    Observer() : events_(1 << 18) {
        client_ = jack_client_open("BenchObserver", JackNoStartServer, nullptr);
        if (client_ == nullptr)
            throw std::runtime_error("observer: cannot open the JACK client");
        requests_ =
            jack_port_register(client_, "requests", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        replies_ =
            jack_port_register(client_, "replies", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Observer::process, this);
        jack_set_xrun_callback(client_, &Observer::xrun, this);
        jack_activate(client_);
        jack_connect(client_, (keyboardName + ":midi_out").c_str(), jack_port_name(replies_));
        follower_ = std::jthread{[this](std::stop_token stop) { follow(stop); }};
    }
    ~Observer() {
        follower_ = {};
        jack_client_close(client_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    void clear() {
        count_.store(0);
        xruns_.store(0);
    }

    Gaps gaps() const {
        const auto n = std::min(count_.load(), events_.size());
        Gaps gaps;
        gaps.xruns = xruns_.load();
        std::optional<std::uint64_t> lastRequest;
        std::optional<std::uint64_t> lastReply;
        std::uint64_t first = 0;
        double toReply = 0;
        double toNext = 0;
        std::size_t nexts = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Event& e = events_[i];
            if (i == 0)
                first = e.cycle;
            if (e.reply) {
                if (lastRequest)
                    toReply += static_cast<double>(e.cycle - *lastRequest);
                ++gaps.replies;
                lastReply = e.cycle;
                lastRequest.reset();
                gaps.cycles = e.cycle - first;
            } else {
                ++gaps.requests;
                if (!lastRequest && lastReply) {
                    toNext += static_cast<double>(e.cycle - *lastReply);
                    ++nexts;
                }
                lastRequest = e.cycle;
            }
        }
        if (gaps.replies > 0)
            gaps.lastRequestToReply = toReply / static_cast<double>(gaps.replies);
        if (nexts > 0)
            gaps.replyToNextRequest = toNext / static_cast<double>(nexts);
        return gaps;
    }

private:
    static int xrun(void* self) {
        static_cast<Observer*>(self)->xruns_.fetch_add(1);
        return 0;
    }
    static int process(jack_nframes_t frames, void* self) {
        auto& observer = *static_cast<Observer*>(self);
        const std::uint64_t cycle = observer.cycles_++;
        for (const auto& [port, reply] :
             {std::pair{observer.requests_, false}, std::pair{observer.replies_, true}}) {
            void* buffer = jack_port_get_buffer(port, frames);
            for (jack_nframes_t i = 0, n = jack_midi_get_event_count(buffer); i < n; ++i) {
                const auto at = observer.count_.fetch_add(1);
                if (at < observer.events_.size())
                    observer.events_[at] = {cycle, reply};
            }
        }
        return 0;
    }

    void follow(const std::stop_token& stop) {
        const std::string own = jack_port_name(requests_);
        while (!stop.stop_requested()) {
            jack_port_t* input = jack_port_by_name(client_, (keyboardName + ":midi_in").c_str());
            if (const char** sources =
                    input ? jack_port_get_all_connections(client_, input) : nullptr) {
                for (auto s = sources; *s != nullptr; ++s)
                    if (own != *s)
                        jack_connect(client_, *s, own.c_str()); // EEXIST when it already is
                jack_free(static_cast<void*>(sources));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
    }

    std::vector<Event> events_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> xruns_{0};
    std::uint64_t cycles_ = 0; // process thread's
    jack_client_t* client_ = nullptr;
    jack_port_t* requests_ = nullptr;
    jack_port_t* replies_ = nullptr;
    std::jthread follower_;
};

class Outcome final : public DownloadProgressListener {
public:
    void downloadStarted(std::int32_t) override { started = Clock::now(); }
    void downloadProgress(std::int32_t) override { last = Clock::now(); }
    void downloadFinished(bool success) override {
        ok = success;
        finished = Clock::now();
    }
    bool ok = false;
    // When the last frame was accepted, and when the download had ended.
    Clock::time_point last, finished;
    // When the ports were open and the loader had answered.
    Clock::time_point started;
};

struct Run {
    bool ok = false;
    double seconds = 0;
    // Of those, before the first frame: opening the ports and the loader's answer; and after the
    // last frame's reply: listening for a late one, closing the ports.
    double setup = 0;
    double tail = 0;
    Observer::Gaps gaps;
    std::string error;
};

Run programRun(Observer& observer) {
    FirmwareDownloader engine{std::make_unique<MidiFirmwareDownloader>()};
    const auto names = MidiInput::deviceNames();
    const auto device = std::find_if(
        engine.devices().begin(), engine.devices().end(), [&](const DownloadDevice& d) {
            return names.at(static_cast<std::size_t>(d.inputPort)) == keyboardName;
        });
    if (device == engine.devices().end())
        return {false, 0, 0, 0, {}, "the simulated keyboard was not found"};
    engine.setDevice(*device);
    engine.setFirmware(std::make_unique<PkgFirmware>(TESSELER_EMBEDDED_PACKAGE_FILE));
    Outcome outcome;
    engine.setListener(&outcome);
    observer.clear();
    const auto start = Clock::now();
    engine.download(*engine.firmware());
    const std::chrono::duration<double> took = Clock::now() - start;
    const std::chrono::duration<double> setup = outcome.started - start;
    const std::chrono::duration<double> tail = outcome.finished - outcome.last;
    return {outcome.ok,   took.count(),    setup.count(),
            tail.count(), observer.gaps(), outcome.ok ? "" : engine.lastError()};
}

// The least a host can do: raw JACK ports, every message of a frame queued at once, the reply
// noticed in the process callback. Sending and receiving are two clients: one client with both
// ports would close a loop through the keyboard, and JACK delays a loop by a period.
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
        // Connected both ways before the first message (as the program's ports are).
        waitFor([this] { return jack_port_connected(out_) > 0 && jack_port_connected(in_) > 0; },
                "the floor's connections");
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
    }
    ~FloorClient() {
        jack_client_close(receiver_);
        jack_client_close(sender_);
        jack_ringbuffer_free(queue_);
        sem_destroy(&replied_);
    }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    // Sends the messages and waits for one reply: its status byte, or nothing.
    std::optional<std::uint8_t> exchange(const std::vector<Bytes>& messages) {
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
            return std::nullopt;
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

Run floorRun(Observer& observer, const std::vector<std::vector<Bytes>>& frames) {
    FloorClient floor;
    const auto loader = KeyboardSettings::loaderRequest();
    observer.clear();
    const auto start = Clock::now();
    Run run;
    if (floor.exchange({Bytes(loader.begin(), loader.end())}) != KeyboardSettings::loaderReady) {
        run.error = "the loader did not start";
        return run;
    }
    const std::chrono::duration<double> setup = Clock::now() - start;
    for (const auto& messages : frames) {
        const auto status = floor.exchange(messages);
        if (status != KeyboardSettings::frameAccepted) {
            run.error = status ? "a frame was rejected" : "no reply";
            run.gaps = observer.gaps();
            return run;
        }
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    return {true, took.count(), setup.count(), 0, observer.gaps(), ""};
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

// The measuring process, pointed at its server by its environment. Prints one line per round
// and a last line "result PROGRAM_OK PROGRAM_S PROGRAM_CPF FLOOR_OK FLOOR_S FLOOR_CPF
// PROGRAM_REPLY_TO_NEXT FLOOR_REPLY_TO_NEXT PROGRAM_TO_REPLY FLOOR_TO_REPLY" (sums of times over
// successful rounds, means of the rest).
int measure(int rounds) {
    const test::ChildProcess keyboard{
        TESSELER_KEYBOARD_SIM, {"--name", keyboardName}, bench::backgroundOptions()};
    waitFor(
        [] {
            const auto inputs = MidiInput::deviceNames();
            return std::find(inputs.begin(), inputs.end(), keyboardName) != inputs.end();
        },
        "the simulated keyboard");
    Observer observer;
    const auto frames = frameMessages();
    const auto framesPlusLoader = static_cast<double>(frames.size() + 1);

    struct Sum {
        int ok = 0;
        double seconds = 0, cycles = 0, toNext = 0, toReply = 0;
        void add(const Run& run, double exchanges) {
            if (!run.ok)
                return;
            ++ok;
            seconds += run.seconds;
            cycles += static_cast<double>(run.gaps.cycles) / exchanges;
            toNext += run.gaps.replyToNextRequest;
            toReply += run.gaps.lastRequestToReply;
        }
        double mean(double value) const { return ok > 0 ? value / ok : 0; }
    } program, floor;
    for (int round = 1; round <= rounds; ++round) {
        const Run p = programRun(observer);
        const Run f = floorRun(observer, frames);
        program.add(p, framesPlusLoader);
        floor.add(f, framesPlusLoader);
        // What the observer saw of a run: the server's xruns, and for a failed one how far the
        // dialogue went (messages to the keyboard, its replies), to tell a lost request from a
        // lost reply.
        const auto seen = [](const Run& run) {
            return "xruns " + std::to_string(run.gaps.xruns) +
                   (run.ok ? std::string{}
                           : ", " + std::to_string(run.gaps.requests) + " messages sent, " +
                                 std::to_string(run.gaps.replies) + " replies");
        };
        std::cout << "  round " << round << ": program "
                  << (p.ok ? std::to_string(p.seconds) + " s (to the first frame " +
                                 std::to_string(p.setup) + " s, after the last reply " +
                                 std::to_string(p.tail) + " s, "
                           : "failed (" + p.error + ", ")
                  << seen(p) << "), floor "
                  << (f.ok ? std::to_string(f.seconds) + " s (to the first frame " +
                                 std::to_string(f.setup) + " s, "
                           : "failed (" + f.error + ", ")
                  << seen(f) << ")";
        if (p.ok && f.ok)
            std::cout << ", ratio " << p.seconds / f.seconds;
        std::cout << std::endl;
    }
    std::cout << "result " << program.ok << ' ' << program.seconds << ' '
              << program.mean(program.cycles) << ' ' << floor.ok << ' ' << floor.seconds << ' '
              << floor.mean(floor.cycles) << ' ' << program.mean(program.toNext) << ' '
              << floor.mean(floor.toNext) << ' ' << program.mean(program.toReply) << ' '
              << floor.mean(floor.toReply) << std::endl;
    return 0;
}

struct Row {
    std::string server; // jackd-async, jackd-sync, pipewire-256, pipewire-1024
    bool busy = false;
    std::string name() const { return server + (busy ? "+busy" : ""); }
};

std::string loadAverage() {
    std::ifstream file{"/proc/loadavg"};
    std::string one;
    file >> one;
    return one;
}

struct RowResult {
    Row row;
    std::string load;
    int rounds = 0;
    int programOk = 0, floorOk = 0;
    double programS = 0, programCpf = 0, floorS = 0, floorCpf = 0;
    double programToNext = 0, floorToNext = 0, programToReply = 0, floorToReply = 0;
};

RowResult runRow(const Row& row, int rounds, const std::filesystem::path& self) {
    std::cout << "== " << row.name() << std::endl;
    test::TempFolder folder;
    std::unique_ptr<bench::PrivateJackServer> jackd;
    std::unique_ptr<bench::PrivatePipeWire> pipewire;
    test::ChildProcess::Options options;
    options.out = test::ChildProcess::Output::toFile(folder / "out.txt");
    options.stopSignal = SIGTERM;
    std::filesystem::path program = self;
    std::vector<std::string> arguments{"--measure", std::to_string(rounds)};
    if (row.server.starts_with("jackd")) {
        jackd = std::make_unique<bench::PrivateJackServer>(
            "tesseler-bench-" + std::to_string(getpid()),
            row.server == "jackd-sync" ? bench::PrivateJackServer::Mode::synchronous
                                       : bench::PrivateJackServer::Mode::asynchronous);
    } else {
        const int quantum = std::stoi(row.server.substr(row.server.find('-') + 1));
        pipewire = std::make_unique<bench::PrivatePipeWire>(folder / "pipewire", quantum);
        options.environment = {pipewire->runtimeVariable(), "JACK_DEFAULT_SERVER",
                               "TESSELER_MIDI_API=jack", "JACK_NO_START_SERVER=1"};
        arguments.insert(arguments.begin(), self.string());
        program = "pw-jack";
    }
    std::optional<test::ChildProcess> busy;
    if (row.busy)
        busy.emplace("sh", std::vector<std::string>{"-c", "while :; do :; done"},
                     bench::backgroundOptions());
    RowResult result{row, loadAverage(), rounds};
    {
        test::ChildProcess measuring{program, arguments, options};
        if (measuring.wait(std::chrono::minutes{30}) != 0)
            std::cout << "  the measuring process failed" << std::endl;
    }
    busy.reset();
    std::ifstream out{folder / "out.txt"};
    for (std::string line; std::getline(out, line);) {
        if (!line.starts_with("result ")) {
            std::cout << line << std::endl;
            continue;
        }
        std::istringstream fields{line.substr(7)};
        fields >> result.programOk >> result.programS >> result.programCpf >> result.floorOk >>
            result.floorS >> result.floorCpf >> result.programToNext >> result.floorToNext >>
            result.programToReply >> result.floorToReply;
    }
    return result;
}

void printTable(const std::vector<RowResult>& results) {
    std::cout << "\n| Server | Load | Program | Minimal client | Ratio | Cycles per frame "
                 "(program / minimal) | Frame to reply, cycles (program / minimal) | Reply to next "
                 "frame (program / minimal) | Completed (program / minimal) |\n"
                 "|---|---|---|---|---|---|---|---|---|\n";
    std::cout << std::fixed;
    for (const auto& r : results) {
        const double p = r.programOk > 0 ? r.programS / r.programOk : 0;
        const double f = r.floorOk > 0 ? r.floorS / r.floorOk : 0;
        std::cout << "| " << r.row.server << " | " << (r.row.busy ? "one core busy" : "quiet")
                  << " (load " << r.load << ") | " << std::setprecision(1) << p << " s | " << f
                  << " s | " << std::setprecision(3) << (f > 0 ? p / f : 0) << " | "
                  << std::setprecision(2) << r.programCpf << " / " << r.floorCpf << " | "
                  << r.programToReply << " / " << r.floorToReply << " | " << r.programToNext
                  << " / " << r.floorToNext << " | " << r.programOk << " / " << r.floorOk << " of "
                  << r.rounds << " |\n";
    }
    std::cout << std::flush;
}

int run(int argc, char** argv) {
    int rounds = 1;
    std::vector<Row> rows;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--measure" && i + 1 < argc)
            return measure(std::max(1, std::atoi(argv[i + 1])));
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        Row row;
        row.busy = argument.ends_with("+busy");
        row.server = argument.substr(0, argument.find('+'));
        rows.push_back(row);
    }
    if (rows.empty())
        for (const bool busy : {false, true})
            for (const char* server :
                 {"jackd-async", "jackd-sync", "pipewire-256", "pipewire-1024"})
                rows.push_back({server, busy});
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<RowResult> results;
    for (const auto& row : rows) {
        results.push_back(runRow(row, rounds, self));
        printTable(results);
    }
    return 0;
}

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    try {
        return tesseler::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tesseler_midi_bench: " << e.what() << '\n';
        return 1;
    }
}
