/*
 * Starts a program with posix_spawn, with no input and its output going to two files, and follows
 * it with waitpid until it ends. An ended process can be reaped only once, so the decoded status
 * is stored, and from then on the process id is left alone, as the system may give it to another
 * process. Waiting is a polling loop over running(), with a kill at the deadline. runProgram()
 * puts the steps together for one run and reads the files back once the process is gone.
 */
#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tesseler::test {

namespace {

// Exit status 3 gives 3, and death by SIGKILL (9) gives 137. A program that itself exits with 137
// looks the same.
int decode(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& stdoutFile,
                           const std::filesystem::path& stderrFile) {
    if (!std::filesystem::is_regular_file(program))
        throw std::runtime_error("program not found: " + program.string());
    // argv points into the strings of words, so words must not change once the pointers are taken.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Default signal handling, whatever the test runner was started with (a background job of a
    // script ignores SIGINT, nohup SIGHUP): tests send signals and expect them to arrive.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&defaults, number);
    // A child inherits the signal mask, and a blocked SIGTERM would stay pending instead of ending
    // it; hence the empty mask.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the mask and the default set above are ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int result = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program.string());
    }
}

// The wait after SIGKILL keeps the child from staying behind as a zombie.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
}

// Does nothing once the end has been noticed by running() or wait().
void ChildProcess::signal(int number) {
    if (pid_ > 0 && !status_)
        ::kill(pid_, number);
}

bool ChildProcess::running() {
    if (status_)
        return false;
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, and its id once, when it has ended.
    // That call reaps it, so the status has to be stored here.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = decode(raw);
        return false;
    }
    return true;
}

// The process is looked at before the clock, so one that has already ended gives its status even
// with a time-out of zero.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            int raw = 0;
            waitpid(pid_, &raw, 0);
            // Stored although this call returns nothing: a later wait() returns it, normally 137,
            // and the destructor does not signal the process again.
            status_ = decode(raw);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return status_;
}

ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, std::chrono::milliseconds timeout) {
    // The names are fixed and the files are truncated at each start, so a second run in the same
    // folder replaces the output of the first, and two runs at once need separate folders.
    const auto outFile = folder / "program-stdout.txt";
    const auto errFile = folder / "program-stderr.txt";
    ProgramResult result;
    {
        ChildProcess process{program, arguments, outFile, errFile};
        result.status = process.wait(timeout);
    }
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream file{path, std::ios::binary};
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    result.out = read(outFile);
    result.err = read(errFile);
    return result;
}

} // namespace tesseler::test
