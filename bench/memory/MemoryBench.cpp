// Peak resident memory of `tesseler download` sending the embedded package (a fresh user folder
// holds the factory arrangement) to the simulated keyboard on a private JACK server, against
// the size of the image it sends; `tesseler list` on the same folder is the floor of the
// program itself.
//
//   tesseler_memory_bench
#include "MidiInput.h"
#include "PkgFirmware.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tesseler {
namespace {

using Clock = std::chrono::steady_clock;

// A program run in its own process with its output thrown away.
class Child {
public:
    explicit Child(std::vector<std::string> words) : program_(words.front()) {
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0)
            throw std::runtime_error("cannot start " + program_);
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

    // Waits for its end; its peak resident memory in bytes. Throws unless it ended with 0.
    long peakBytesOfSuccess() {
        int status = 0;
        rusage usage{};
        if (wait4(std::exchange(pid_, -1), &status, 0, &usage) < 0)
            throw std::runtime_error("cannot wait for " + program_);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(program_ + " failed");
        return usage.ru_maxrss * 1024L; // kilobytes on Linux
    }

private:
    std::string program_;
    pid_t pid_ = -1;
};

template <typename Done> void waitFor(Done done, const char* what) {
    const auto deadline = Clock::now() + std::chrono::seconds{30};
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error(std::string{"timed out waiting for "} + what);
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
}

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

void quiet(const char*) {}

int run() {
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
    const std::string server = "tesseler-memory-bench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("TESSELER_MIDI_API", "jack", 1);
    // The same server as the MIDI tests use.
    Child jackd{{"jackd", "--no-realtime", "-S", "-t", "1000", "-n", server, "-d", "dummy", "-r",
                 "48000", "-p", "256"}};
    waitFor(
        [] {
            jack_client_t* probe = jack_client_open("BenchProbe", JackNoStartServer, nullptr);
            if (probe != nullptr)
                jack_client_close(probe);
            return probe != nullptr;
        },
        "the JACK server");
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
    const long list =
        Child{{TESSELER_CLI, "--user-folder", folder.path(), "list"}}.peakBytesOfSuccess();
    const auto start = Clock::now();
    const long download =
        Child{{TESSELER_CLI, "--user-folder", folder.path(), "download"}}.peakBytesOfSuccess();
    const std::chrono::duration<double> took = Clock::now() - start;

    std::cout << std::fixed << std::setprecision(2) << "image " << imageBytes << " bytes ("
              << mebibytes(imageBytes) << ")\n"
              << "peak resident memory: tesseler download " << download << " bytes ("
              << mebibytes(download) << ", " << took.count() << " s), tesseler list " << list
              << " bytes (" << mebibytes(list) << ")\n"
              << "download / image = " << static_cast<double>(download) / imageBytes
              << ", (download - list) / image = "
              << static_cast<double>(download - list) / imageBytes << '\n';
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
