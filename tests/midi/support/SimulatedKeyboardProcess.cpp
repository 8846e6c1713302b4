// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "SimulatedKeyboardProcess.h"

#include "ServerLossNotice.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tesseler::test {

namespace {

// Gives the first match, or -1 when the name is not listed.
std::int32_t indexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<std::int32_t>(found - names.begin());
}

// The process id separates test processes; the random number separates keyboards within one.
std::string uniqueName() {
    std::random_device random;
    return "Sim-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
}

} // namespace

// The condition is checked before the clock, so it is tried at least once, even with a time-out of
// zero. A slow condition can overrun the time-out, as it is not interrupted.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    return true;
}

// Every text read here also goes through noteServerLossIn(), so reading the keyboard's output is
// what brings a loss notice to light. A file that does not exist gives an empty text.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file{path, std::ios::binary};
    std::ostringstream text;
    text << file.rdbuf();
    noteServerLossIn(text.str());
    return text.str();
}

std::filesystem::path SimulatedKeyboardProcess::program() {
#ifdef TESSELER_KEYBOARD_SIM
    return TESSELER_KEYBOARD_SIM;
#else
    throw std::runtime_error("built without TESSELER_KEYBOARD_SIM");
#endif
}

SimulatedKeyboardProcess::SimulatedKeyboardProcess(const std::vector<std::string>& options,
                                                   std::string name)
    : name_(name.empty() ? uniqueName() : std::move(name)) {
    std::vector<std::string> arguments{"--name",  name_,
                                       "--image", (dir_.path() / "image.bin"),
                                       "--stats", (dir_.path() / "stats.txt")};
    // The caller's options follow the fixed ones on the command line.
    arguments.insert(arguments.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(program(), arguments, dir_.path() / "stdout.txt",
                                              dir_.path() / "stderr.txt");
    // One client for every look: libjack now and then deadlocks closing a client when clients
    // are opened and closed many times a second (its notification thread is cancelled while it
    // holds a lock), and the test would hang there.
    MidiSystem midi{MidiSystem::Purpose::listing};
    // Also ends when the process has died, so a failed start is reported at once and not after the
    // whole time-out. Both directions must be listed, as they can appear at different moments.
    const bool listed = waitUntil([&] {
        return !process_->running() || (indexOf(MidiInput::deviceNames(midi), name_) >= 0 &&
                                        indexOf(MidiOutput::deviceNames(midi), name_) >= 0);
    });
    // Throwing from the constructor skips this class's destructor, but process_ is still
    // destroyed, and ChildProcess then kills and reaps the child.
    if (!listed || !process_->running())
        throw std::runtime_error("the simulated keyboard's ports did not appear: " + output());
}

// SIGTERM lets the keyboard end by itself; wait() kills it if it takes longer than 20 seconds.
SimulatedKeyboardProcess::~SimulatedKeyboardProcess() {
    if (process_ && process_->running()) {
        process_->signal(SIGTERM);
        process_->wait(std::chrono::seconds{20});
    }
}

// Looked up anew at each call, since the position may shift when other ports come or go.
std::int32_t SimulatedKeyboardProcess::inputIndex() const {
    return indexOf(MidiInput::deviceNames(), name_);
}

std::int32_t SimulatedKeyboardProcess::outputIndex() const {
    return indexOf(MidiOutput::deviceNames(), name_);
}

// The index found among the names is used on the list of ports, so both lists must have the same
// order. A direction that is not listed keeps the index -1 and its id unset.
DownloadDevice SimulatedKeyboardProcess::device(std::int32_t model) const {
    MidiSystem midi{MidiSystem::Purpose::listing};
    const auto inputs = MidiInput::devicePorts(midi);
    const auto outputs = MidiOutput::devicePorts(midi);
    const auto in = indexOf(MidiInput::deviceNames(midi), name_);
    const auto out = indexOf(MidiOutput::deviceNames(midi), name_);
    DownloadDevice device{model, in, out, name_, false};
    if (in >= 0)
        device.inputId = inputs[static_cast<std::size_t>(in)].id;
    if (out >= 0)
        device.outputId = outputs[static_cast<std::size_t>(out)].id;
    return device;
}

int SimulatedKeyboardProcess::stop() {
    process_->signal(SIGTERM);
    const auto status = process_->wait(std::chrono::seconds{20});
    // Read only after the process has ended, so that the file is no longer being written. A line
    // "notes=12" sets counts_["notes"] to 12; a line without "=" is passed over, and a value that
    // does not start with a number makes std::stoull throw.
    std::istringstream lines{readText(dir_.path() / "stats.txt")};
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            counts_[line.substr(0, equals)] = std::stoull(line.substr(equals + 1));
    }
    // -1 means that the keyboard did not end in time and was killed.
    return status.value_or(-1);
}

// SIGKILL cannot be caught, so the keyboard gets no chance to finish its files. The statistics are
// not read here, and count() keeps what it had.
void SimulatedKeyboardProcess::kill() {
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds{20});
}

// Blocks the caller for the whole length. A stopped process still counts as running, because
// waitpid is not asked to report stops.
void SimulatedKeyboardProcess::pause(std::chrono::milliseconds length) {
    process_->signal(SIGSTOP);
    std::this_thread::sleep_for(length);
    process_->signal(SIGCONT);
}

// Counts arrive with stop(); before that, and for an unknown key, the result is 0.
std::uint64_t SimulatedKeyboardProcess::count(const std::string& key) const {
    const auto found = counts_.find(key);
    return found == counts_.end() ? 0 : found->second;
}

std::vector<std::uint8_t> SimulatedKeyboardProcess::image() const {
    const std::string bytes = readText(dir_.path() / "image.bin");
    // Converting each char to std::uint8_t restores bytes above 127: 0xF0 is 240 again even where
    // char is signed.
    return {bytes.begin(), bytes.end()};
}

std::string SimulatedKeyboardProcess::output() const {
    return readText(dir_.path() / "stdout.txt") + readText(dir_.path() / "stderr.txt");
}

} // namespace tesseler::test
