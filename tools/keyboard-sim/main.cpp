// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// tesseler-keyboard-sim: a Tavrin or Olvane keyboard as a JACK MIDI device, or on the device end
// of a raw MIDI cable (a USB gadget), for tests, demos and users without the hardware.
#include "JackMidiClient.h"
#include "ProjectVersion.h"
#include "RawMidiDevice.h"
#include "RawMidiParser.h"
#include "SimulatedKeyboard.h"
#include "firmware/KeyboardSettings.h"
#include "help/HelpFormatter.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <jack/jack.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace tesseler {
namespace {

// A POSIX semaphore: posting is safe from JACK's process thread.
class Wakeup {
public:
    // Shared between the threads of this process only, and starting at zero, so that the first
    // wait() blocks until someone posts.
    Wakeup() { sem_init(&semaphore_, 0, 0); }
    ~Wakeup() { sem_destroy(&semaphore_); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    void post() { sem_post(&semaphore_); }
    // A signal handler can interrupt sem_wait with EINTR, which is no wakeup, so the wait starts
    // again. Posts are counted: one made before the wait begins is not lost.
    void wait() {
        while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
        }
    }

private:
    sem_t semaphore_;
};

// Base 0 lets the prefix choose the number system: "36" and "0x24" give the same value, and "010"
// is octal 8. The whole text must be used up, so "24x" is refused (two characters read out of
// three), and "-1" wraps to a huge value that the range test refuses. The limit is 0x7F because
// the value becomes a data byte of a MIDI message.
std::uint8_t byteOption(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value > 0x7F)
        throw CLI::ValidationError(what, "expects a number from 0 to 127 (0x7F), got " + text);
    return static_cast<std::uint8_t>(value);
}

// Installed unless --verbose is given; libjack would otherwise print its messages by itself.
void ignoreJackMessage(const char*) {}

void printJackMessage(const char* text) {
    std::fprintf(stderr, "JACK: %s\n", text);
}

// A stream that could not be opened ignores the write and stays failed, so the one test after it
// covers the opening too. A failure is only printed and leaves the exit status as it was.
void writeFile(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream file{path, std::ios::binary | std::ios::trunc};
    file.write(data, static_cast<std::streamsize>(size));
    if (!file)
        std::cerr << "tesseler-keyboard-sim: cannot write " << path << '\n';
}

// The lost events come in separately because the keyboard sees only the messages that reached it;
// their line has the same key=value form as the keyboard's own counts.
void writeStats(const SimulatedKeyboardOptions& options, const SimulatedKeyboard& keyboard,
                std::uint64_t lostEvents) {
    if (options.statsFile) {
        const auto text =
            keyboard.countsText() + "lost_events=" + std::to_string(lostEvents) + '\n';
        writeFile(*options.statsFile, text.data(), text.size());
    }
}

// Only the option decides: when no frame was accepted, an empty file is written, and it replaces
// one left by an earlier run.
void writeImage(const SimulatedKeyboardOptions& options, const SimulatedKeyboard& keyboard) {
    if (options.imageFile)
        writeFile(*options.imageFile, reinterpret_cast<const char*>(keyboard.image().data()),
                  keyboard.image().size());
}

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Runs the keyboard on JACK until a stop signal or the loss of the server. The client's callback
// and the signal thread only post the semaphore; this thread does the rest, so the keyboard needs
// no lock. Returns the exit status.
int runJack(const SimulatedKeyboardOptions& options) {
    // Signals go to one thread that waits for them; JACK's threads inherit the blocked mask.
    sigset_t signals = stopSignals();
    // sigwait needs the signals blocked. Unblocked, their default action would end the process
    // before the stats and the image are written.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the signal thread and the client, which both hold a reference to it, so that
    // it outlives them.
    Wakeup wakeup;
    std::atomic<bool> stop{false};
    std::thread signalWaiter{[&] {
        int signal = 0;
        sigwait(&signals, &signal);
        // Stored before the post, so that the loop woken by it finds the flag already set.
        stop.store(true);
        wakeup.post();
    }};

    // Outside the try block, so that the image received so far can still be written after a JACK
    // error.
    SimulatedKeyboard keyboard{options};
    int status = 0;
    try {
        JackMidiClient client{options.name, [&wakeup] { wakeup.post(); }};
        std::cout << "tesseler-keyboard-sim: \"" << options.name << "\" ready as model "
                  << options.model << std::endl;
        std::vector<std::uint8_t> message;
        while (!stop.load() && !client.serverGone()) {
            wakeup.wait();
            // One wakeup may stand for several messages, so the queue is emptied each time. Posts
            // left over from messages already taken only cause a pass that finds nothing.
            while (!stop.load() && client.takeMessage(message)) {
                const auto reply = keyboard.receive(message);
                if (!reply)
                    continue;
                // The sleep holds up this whole loop: messages that arrive meanwhile are answered
                // after it, and a stop signal takes effect only when it ends.
                if (reply->delay.count() > 0)
                    std::this_thread::sleep_for(reply->delay);
                for (const auto& part : reply->parts)
                    if (!client.send(part))
                        std::cerr << "tesseler-keyboard-sim: output queue full, reply lost\n";
            }
        }
        if (client.serverGone()) {
            std::cerr << "tesseler-keyboard-sim: the JACK server went away\n";
            status = 1;
        }
        const std::uint64_t lostEvents = client.lostEvents();
        // Lost input makes the run fail even after an ordinary stop, since the counts and the
        // image may then lack something that was sent.
        if (lostEvents != 0) {
            std::cerr << "tesseler-keyboard-sim: " << lostEvents << " events lost on input\n";
            status = 1;
        }
        writeStats(options, keyboard, lostEvents);
    } catch (const JackMidiClient::Error& e) {
        std::cerr << "tesseler-keyboard-sim: " << e.what() << '\n';
        status = 1;
    }
    writeImage(options, keyboard);

    // The waiter's sigwait takes SIGTERM: sent to that thread, it only wakes the waiter to end.
    if (!stop.load())
        pthread_kill(signalWaiter.native_handle(), // NOLINT(bugprone-bad-signal-to-kill-thread)
                     SIGTERM);
    // The thread uses local variables of this function, and destroying a std::thread that was not
    // joined would end the program.
    signalWaiter.join();
    return status;
}

// The keyboard on the device end of a raw MIDI cable. It waits for the device, answers while it
// is there, and waits again when it goes (a USB keyboard unplugged and plugged in again), until
// SIGINT or SIGTERM: one thread, polling the device and a signalfd.
int runRawMidi(const SimulatedKeyboardOptions& options, const std::filesystem::path& path) {
    sigset_t signals = stopSignals();
    // As with sigwait, a signalfd receives only blocked signals; left unblocked they would end the
    // process at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Turns the stop signals into something readable, so that a single poll can wait for them and
    // for the device.
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::cerr << "tesseler-keyboard-sim: cannot wait for signals\n";
        return 1;
    }
    // Lives outside the loop: the loader state, the counts and the image carry on when the device
    // goes away and comes back.
    SimulatedKeyboard keyboard{options};
    RawMidiParser parser;
    int status = 0;
    try {
        RawMidiDevice device{path};
        std::cout << "tesseler-keyboard-sim: \"" << options.name << "\" waiting for "
                  << path.string() << std::endl;
        bool stop = false;
        while (!stop) {
            if (!device.isOpen() && device.tryOpen()) {
                // A message cut off by unplugging must not be continued with the first bytes of
                // the new connection.
                parser.reset();
                std::cout << "tesseler-keyboard-sim: \"" << options.name << "\" ready as model "
                          << options.model << " on " << path.string() << std::endl;
            }
            // Built anew in each pass, because the descriptor changes when the device is opened
            // again and the result fields must start at zero. While the device is closed, poll is
            // told of the first entry only, and the second keeps its zero result.
            pollfd watched[2] = {{signalFd, POLLIN, 0}, {device.fileDescriptor(), POLLIN, 0}};
            // Until the device is there, look for it every 10 ms.
            const int ready = ::poll(watched, device.isOpen() ? 2 : 1, device.isOpen() ? -1 : 10);
            // An interrupted poll is no error: both result fields are still zero, so the pass ends
            // without doing anything and the next one polls again.
            if (ready < 0 && errno != EINTR)
                throw RawMidiDevice::Error{std::string{"poll: "} + std::strerror(errno)};
            // Tested before the device, so a stop wins when both are ready. That the descriptor is
            // readable is enough; which signal came makes no difference.
            if ((watched[0].revents & POLLIN) != 0) {
                stop = true;
                continue;
            }
            // Any event counts, not just POLLIN: poll also reports a hang-up or an error without
            // being asked, and the read below is what notices that the device is gone.
            if (!device.isOpen() || watched[1].revents == 0)
                continue;
            const auto bytes = device.read();
            // The read itself can close the device, so this asks again. The parser gets nothing
            // from such a read, and the next pass starts looking for the device.
            if (!device.isOpen()) {
                std::cout << "tesseler-keyboard-sim: \"" << options.name << "\" unplugged"
                          << std::endl;
                continue;
            }
            // The parser calls this once for each message, before add() returns, so several
            // messages in one read are answered in order. The span may point into the parser's own
            // buffer and must not be kept after the call.
            parser.add(bytes, [&](std::span<const std::uint8_t> message) {
                const auto reply = keyboard.receive(message);
                // Leaves only this call; the parser goes on with the remaining bytes.
                if (!reply)
                    return;
                if (reply->delay.count() > 0)
                    std::this_thread::sleep_for(reply->delay);
                for (const auto& part : reply->parts)
                    if (!device.write(part))
                        std::cerr << "tesseler-keyboard-sim: reply lost (nobody reads "
                                  << path.string() << ")\n";
            });
        }
    } catch (const RawMidiDevice::Error& e) {
        // A device error ends the loop but not the function: the stats and the image are still
        // written below.
        std::cerr << "tesseler-keyboard-sim: " << e.what() << '\n';
        status = 1;
    }
    ::close(signalFd);
    // Nothing counts lost events in this mode. The zero keeps the stats file's keys the same as
    // with JACK.
    writeStats(options, keyboard, 0);
    writeImage(options, keyboard);
    return status;
}

} // namespace
} // namespace tesseler

// Reads the command line into the options, completes them once all values are known, and hands
// them to the JACK or the raw MIDI loop, whose result is the exit status.
int main(int argc, char** argv) {
    using tesseler::SimulatedKeyboardOptions;
    SimulatedKeyboardOptions options;
    CLI::App app{"A simulated Tavrin or Olvane keyboard: one JACK client with a MIDI input and a "
                 "MIDI output port, or the device end of a raw MIDI cable (--rawmidi), that "
                 "answers the identity, loader, frame and report requests. Runs until SIGINT or "
                 "SIGTERM; then writes the image and the counts it was asked to.",
                 "tesseler-keyboard-sim"};
    std::string name;
    // The byte values are read as text, so that byteOption can take them in decimal or
    // hexadecimal; a default given here goes through the same conversion as a value from the user.
    std::string identity = "normal";
    std::string deviceNumber = "0";
    std::string loaderStatus;
    std::string rejectStatus = "0x24";
    std::uint32_t replyDelay = 0;
    app.formatter(std::make_shared<tesseler::HelpFormatter>());
    // The checks speak in their messages; the help names the values itself.
    const auto check = [](CLI::Validator validator) {
        validator.description("");
        return validator;
    };
    std::string rawMidi;
    app.add_option("--name", name, "Device (JACK client) name (default: the model's name)")
        ->type_name("NAME");
    app.add_option("--rawmidi", rawMidi,
                   "Be the keyboard on the raw MIDI DEVICE (e.g. /dev/snd/midiC1D0, a USB "
                   "gadget's end) instead of on JACK: wait for it to appear, and again whenever "
                   "it goes away")
        ->type_name("DEVICE");
    app.add_option("--model", options.model, "1 (Tavrin) or 2 (Olvane, the default)")
        ->check(check(CLI::IsMember({1, 2})))
        ->default_val(2)
        ->type_name("1|2");
    app.add_option("--identity", identity,
                   "Identity answer: normal, none (silent) or long (a 15-byte reply)")
        ->check(check(CLI::IsMember({"normal", "none", "long"})))
        ->type_name("normal|none|long");
    app.add_option("--device-number", deviceNumber, "Byte 2 of the identity reply (e.g. 0x7F)")
        ->type_name("BYTE");
    app.add_option("--loader-status", loaderStatus,
                   "Status of the loader reply (0x22 ready, 0x15 reset first, other: not ready)")
        ->type_name("BYTE");
    app.add_flag("--loader-silent", options.loaderSilent, "Never answer the loader request");
    // Zero is refused because frames count from 1, so it would never match. Without the option the
    // value stays empty and no frame is singled out.
    app.add_option("--reject-frame", options.rejectFrame, "Reject frame N (counted from 1)")
        ->check(check(CLI::PositiveNumber))
        ->type_name("N");
    app.add_option("--reject-status", rejectStatus, "Status of the rejection (default 0x24)")
        ->type_name("BYTE");
    app.add_option("--silent-frame", options.silentFrame, "Do not answer frame N (from 1)")
        ->check(check(CLI::PositiveNumber))
        ->type_name("N");
    // An upper limit only: a reply shorter than N bytes goes out one byte at a time, so 64 parts
    // of a ten-byte reply are ten.
    app.add_option("--split-replies", options.replyParts, "Send every reply in N parts (1 to 64)")
        ->check(check(CLI::Range(1, 64)))
        ->type_name("N");
    // Multiplies with --split-replies: two parts and three copies make six events for one reply.
    app.add_option("--reply-copies", options.replyCopies,
                   "Send every loader and frame reply N times (1 to 8; a path that repeats them)")
        ->check(check(CLI::Range(1, 8)))
        ->type_name("N");
    app.add_option("--reply-delay", replyDelay, "Delay replies by MS milliseconds")
        ->type_name("MS");
    std::uint32_t loaderDelay = 0;
    app.add_option("--late-loader", loaderDelay,
                   "Answer the loader request MS milliseconds late (it alone; the loader starts "
                   "at once all the same)")
        ->check(check(CLI::PositiveNumber))
        ->type_name("MS");
    // Has an effect only together with --reply-delay, whose default of 0 would delay this frame by
    // nothing.
    app.add_option("--slow-frame", options.slowFrame,
                   "Delay only the reply to frame N (with --reply-delay)")
        ->check(check(CLI::PositiveNumber))
        ->type_name("N");
    app.add_option("--report", options.report, "Text of the report reply")->type_name("REPORT");
    app.add_option("--image", options.imageFile, "Write the image received to FILE at exit")
        ->type_name("FILE");
    app.add_option("--stats", options.statsFile, "Write the counts of messages to FILE at exit")
        ->type_name("FILE");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "Let the JACK library's own messages through to stderr");
    app.set_version_flag("--version",
                         "tesseler-keyboard-sim " + std::string{tesseler::projectVersion} +
                             " (MIDI: JACK)",
                         "Print the version and the MIDI system built in, and exit");
    app.footer(
        "Exit status: 0 after SIGINT or SIGTERM, 1 when the JACK server cannot be reached or "
        "went away, input events were lost, the raw MIDI device cannot be opened, or the help "
        "could not be written, 2 when the command line is wrong.");
    try {
        app.parse(argc, argv);
        // The default name depends on the model, and the default report below uses the name, so
        // both wait until parsing is done and keep this order.
        options.name = name.empty() ? (options.model == 1 ? "Tavrin" : "Olvane") : name;
        // The option's check lets only the three words through, so the last branch stands for
        // "normal".
        options.identity = identity == "none"   ? SimulatedKeyboardOptions::Identity::None
                           : identity == "long" ? SimulatedKeyboardOptions::Identity::Long
                                                : SimulatedKeyboardOptions::Identity::Normal;
        // Called inside the try block because byteOption throws a CLI::ValidationError, which is a
        // ParseError: a bad byte is reported like any other wrong option.
        options.deviceNumber = tesseler::byteOption(deviceNumber, "--device-number");
        // Left empty, the status stays unset, and the keyboard then answers that it is ready.
        if (!loaderStatus.empty())
            options.loaderStatus = tesseler::byteOption(loaderStatus, "--loader-status");
        options.rejectStatus = tesseler::byteOption(rejectStatus, "--reject-status");
        options.replyDelay = std::chrono::milliseconds{replyDelay};
        options.loaderDelay = std::chrono::milliseconds{loaderDelay};
        if (options.report.empty())
            options.report = options.name + " model " + std::to_string(options.model) +
                             " firmware report: simulated keyboard";
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version by exception too, with the exit code for success.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e); // --help, --version
            // Help that never arrived (a full disk, a closed pipe) is a failure.
            std::cout.flush();
            // Checks each layer the text passes: the C++ stream, the flush of the C buffer, and an
            // error stdout remembers from an earlier write.
            return std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        std::cerr << "tesseler-keyboard-sim: " << e.what()
                  << "\nTry 'tesseler-keyboard-sim --help' for more information.\n";
        // One fixed value for every wrong command line, in place of CLI11's separate code for each
        // kind of error.
        return 2;
    }
    // Before any JACK call: libjack keeps one hook of each kind for the process.
    jack_set_error_function(verbose ? &tesseler::printJackMessage : &tesseler::ignoreJackMessage);
    jack_set_info_function(verbose ? &tesseler::printJackMessage : &tesseler::ignoreJackMessage);
    if (!rawMidi.empty())
        return tesseler::runRawMidi(options, rawMidi);
    return tesseler::runJack(options);
}
