// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// Peak resident memory of `tesseler download` sending the embedded package (a fresh user folder
// holds the factory arrangement) to the simulated keyboard on a private JACK server, against
// the size of the image it sends; `tesseler list` on the same folder is the floor of the
// program itself.
//
//   tesseler_memory_bench
#include "BackgroundOptions.h"
#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiInput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using bench::waitFor;
using namespace std::chrono_literals;

// A program run in its own process with its output thrown away, stopped with SIGTERM if it still
// runs. Forked, not spawned: the kernel counts the memory a process had before its exec into
// its peak, and a spawned child has the parent's, JACK's shared memory included.
test::ChildProcess::Options measured() {
    auto options = bench::backgroundOptions();
    options.forked = true;
    return options;
}

struct Peak {
    long resident = 0;  // ru_maxrss
    long anonymous = 0; // the largest RssAnon seen while it ran (sampled every 2 ms)
    long shared = 0;    // the largest RssShmem seen: JACK's shared memory, mostly
};

void sample(pid_t pid, Peak& peak) {
    std::ifstream status{"/proc/" + std::to_string(pid) + "/status"};
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields{line};
        std::string key;
        long kilobytes = 0;
        if (!(fields >> key >> kilobytes))
            continue;
        if (key == "RssAnon:")
            peak.anonymous = std::max(peak.anonymous, kilobytes * 1024L);
        else if (key == "RssShmem:")
            peak.shared = std::max(peak.shared, kilobytes * 1024L);
    }
}

// Runs the command to its end, sampling its memory. Throws unless it ended with 0 within five
// minutes.
Peak peakOfSuccess(const std::vector<std::string>& arguments) {
    test::ChildProcess command{TESSELER_CLI, arguments, measured()};
    Peak peak;
    const auto deadline = Clock::now() + 5min;
    std::optional<int> status;
    while (!(status = command.endedWithin(2ms))) {
        if (Clock::now() > deadline) {
            command.wait(0ms);
            throw std::runtime_error("tesseler " + arguments.back() + " hangs");
        }
        sample(command.pid(), peak);
    }
    if (*status != 0)
        throw std::runtime_error("tesseler " + arguments.back() + " failed");
    peak.resident = command.usage().ru_maxrss * 1024L; // kilobytes on Linux
    return peak;
}

std::string mebibytes(long bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(bytes) / (1024.0 * 1024.0)
         << " MiB";
    return text.str();
}

int run() {
    const bench::PrivateJackServer jackd{"tesseler-memory-bench-" + std::to_string(getpid())};
    const std::string keyboardName = "BenchKeyboard";
    const test::ChildProcess keyboard{TESSELER_KEYBOARD_SIM, {"--name", keyboardName}, measured()};
    waitFor(
        [&] {
            const auto inputs = MidiInput::deviceNames();
            return std::find(inputs.begin(), inputs.end(), keyboardName) != inputs.end();
        },
        "the simulated keyboard");

    const long imageBytes =
        static_cast<long>(PkgFirmware{TESSELER_EMBEDDED_PACKAGE_FILE}.image().size());
    const test::TempFolder folder;
    const auto listPeak = peakOfSuccess({"--user-folder", folder.path().string(), "list"});
    const auto start = Clock::now();
    const auto downloadPeak = peakOfSuccess({"--user-folder", folder.path().string(), "download"});
    const std::chrono::duration<double> took = Clock::now() - start;
    const long list = listPeak.resident;
    const long download = downloadPeak.resident;

    std::cout << std::fixed << std::setprecision(2) << "image " << imageBytes << " bytes ("
              << mebibytes(imageBytes) << ")\n"
              << "peak resident memory: tesseler download " << download << " bytes ("
              << mebibytes(download) << ", " << took.count() << " s), tesseler list " << list
              << " bytes (" << mebibytes(list) << ")\n"
              << "download / image = " << static_cast<double>(download) / imageBytes
              << ", (download - list) / image = "
              << static_cast<double>(download - list) / imageBytes << '\n'
              << "of the download's peak: private (RssAnon) " << mebibytes(downloadPeak.anonymous)
              << " = " << static_cast<double>(downloadPeak.anonymous) / imageBytes
              << " x image, shared memory (RssShmem, JACK's) " << mebibytes(downloadPeak.shared)
              << '\n';
    return 0;
}

} // namespace
} // namespace tesseler

int main() {
    try {
        return tesseler::run();
    } catch (const std::exception& e) {
        std::cerr << "tesseler_memory_bench: " << e.what() << '\n';
        return 1;
    }
}
