// Peak resident memory of `tesseler download` sending the embedded package (a fresh user folder
// holds the factory arrangement) to the simulated keyboard on a private JACK server, against
// the size of the image it sends; `tesseler list` on the same folder is the floor of the
// program itself.
//
//   tesseler_memory_bench
#include "PrivateJackServer.h"
#include "WaitFor.h"
#include "firmware/PkgFirmware.h"
#include "midi/MidiInput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <jack/jack.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;
using bench::waitFor;

// A program run in its own process with its output thrown away.
class Child {
public:
    // fork, not posix_spawn: the kernel counts the memory a process had before its exec into
    // its peak, and a vfork child has the parent's, JACK's shared memory included.
    explicit Child(std::vector<std::string> words) : program_(words.front()) {
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("cannot start " + program_);
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    // Stops it with SIGTERM if it still runs.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    struct Peak {
        long resident = 0;  // ru_maxrss
        long anonymous = 0; // the largest RssAnon seen while it ran (sampled every 2 ms)
        long shared = 0;    // the largest RssShmem seen: JACK's shared memory, mostly
    };

    // Waits for its end, sampling its memory. Throws unless it ended with 0.
    Peak peakOfSuccess() {
        Peak peak;
        int status = 0;
        rusage usage{};
        for (;;) {
            const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
            if (done < 0)
                throw std::runtime_error("cannot wait for " + program_);
            if (done == pid_)
                break;
            sample(peak);
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(program_ + " failed");
        peak.resident = usage.ru_maxrss * 1024L; // kilobytes on Linux
        return peak;
    }

private:
    void sample(Peak& peak) const {
        std::ifstream status{"/proc/" + std::to_string(pid_) + "/status"};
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

    std::string program_;
    pid_t pid_ = -1;
};

// A private folder, removed when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tesseler-memory-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a user folder");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string mebibytes(long bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(bytes) / (1024.0 * 1024.0)
         << " MiB";
    return text.str();
}

int run() {
    const bench::PrivateJackServer jackd{"tesseler-memory-bench-" + std::to_string(getpid())};
    const std::string keyboardName = "BenchKeyboard";
    Child keyboard{{TESSELER_KEYBOARD_SIM, "--name", keyboardName}};
    waitFor(
        [&] {
            const auto inputs = MidiInput::deviceNames();
            return std::find(inputs.begin(), inputs.end(), keyboardName) != inputs.end();
        },
        "the simulated keyboard");

    const long imageBytes =
        static_cast<long>(PkgFirmware{TESSELER_EMBEDDED_PACKAGE_FILE}.image().size());
    TemporaryFolder folder;
    const auto listPeak =
        Child{{TESSELER_CLI, "--user-folder", folder.path(), "list"}}.peakOfSuccess();
    const auto start = Clock::now();
    const auto downloadPeak =
        Child{{TESSELER_CLI, "--user-folder", folder.path(), "download"}}.peakOfSuccess();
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
