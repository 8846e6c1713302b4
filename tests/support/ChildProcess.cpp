// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Runs a program as a child process and collects its exit status, its resource usage and, on
// request, its stdout. The constructor prepares path, arguments and environment first, then starts
// the child by fork and exec or by posix_spawn; both ways give it an empty signal mask, default
// signal handling and the chosen outputs. From then on reap() is the one place that waits for the
// child, and it fills status_. The other methods look at status_ before they signal, because the
// kernel may give the pid of a reaped child to another process.
extern char** environ;

namespace tesseler::test {

namespace {

using namespace std::chrono_literals;

// The signals tests send, back to their default handling in the child.
constexpr int signalsSent[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137. A program
// that itself exits with 137 looks the same.
int decode(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// A program with a slash is taken as it stands and only has to be a regular file; a missing
// execute permission shows up when it is started. Other names are tried in each PATH folder in
// order, and the first match wins.
std::filesystem::path located(const std::filesystem::path& program) {
    if (program.string().find('/') != std::string::npos) {
        if (!std::filesystem::is_regular_file(program))
            throw std::runtime_error("program not found: " + program.string());
        return program;
    }
    const char* path = std::getenv("PATH");
    // The fallback is for an unset PATH. A PATH that is set but empty counts as one empty folder,
    // which means the current one.
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        // For the last folder end is npos, and substr cuts the oversized length to what remains.
        // "/a::/b" gives "/a", "" and "/b".
        const std::string folder = folders.substr(start, end - start);
        const auto candidate = std::filesystem::path{folder.empty() ? "." : folder} / program;
        // Both tests are needed: a folder can pass X_OK, and a regular file need not be
        // executable.
        if (std::filesystem::is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    throw std::runtime_error(program.string() + " not found on PATH");
}

// Applies the changes in order, each removing the entries of its name before adding its own, so
// the last change of a name wins.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    for (const auto& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // The '=' must follow the name directly, so that changing "A" leaves "AB=2" alone.
        std::erase_if(entries, [&](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        });
        // "NAME" is no longer than the name and so only removes; "NAME=" is longer and sets an
        // empty value.
        if (change.size() > name.size())
            entries.push_back(change);
    }
    return entries;
}

// The char* array execve and posix_spawn take, pointing into `words`.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    // The pointers hold only as long as `words` is neither changed nor destroyed, so the caller
    // keeps it alive until the child has started.
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Owns both ends of a pipe. An end that is closed or given away becomes -1, so closing it again
// does nothing.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the ends out of programs this process starts. A stray copy of the
        // write end would keep the reader from seeing the end of the data.
        if (::pipe2(ends_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string{"cannot make a pipe: "} + std::strerror(errno));
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    // Hands the read end to the caller, who must close it; the destructor then leaves it alone.
    int releaseRead() { return std::exchange(ends_[0], -1); }
    void closeRead() {
        if (ends_[0] >= 0)
            ::close(std::exchange(ends_[0], -1));
    }
    void closeWrite() {
        if (ends_[1] >= 0)
            ::close(std::exchange(ends_[1], -1));
    }

private:
    int ends_[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Adds the steps that the spawned child carries out, in the order added, before its program
    // runs. An inherited output needs none.
    void route(int fd, const ChildProcess::Output& output, int pipeEnd) {
        using To = ChildProcess::Output::To;
        switch (output.to) {
        case To::inherited:
            break;
        case To::discarded:
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
            break;
        case To::file:
            posix_spawn_file_actions_addopen(&actions_, fd, output.file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case To::pipe:
            // The copy made by dup2 does not take over close-on-exec, so it stays open in the
            // program while the original end closes.
            posix_spawn_file_actions_adddup2(&actions_, pipeEnd, fd);
            break;
        }
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// An exec keeps blocked and ignored signals as they are, so without these attributes the child
// would start with whatever this process blocks or ignores.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int number : signalsSent)
            sigaddset(&defaults, number);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        // The mask and the default set take effect only with these flags.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Tells the parent why the forked child could not become its program, and ends it.
[[noreturn]] void failStart(int errors) {
    // Saved first, because the write may change errno.
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(errors, &error, sizeof error);
    // _exit rather than exit: the child must not run the parent's exit handlers or flush its copy
    // of the parent's buffered output.
    _exit(127);
}

// In a forked child before its exec: only async-signal-safe calls. On failure the errno goes to
// `errors` and the child ends.
[[noreturn]] void becomeProgram(const char* program, char* const* argv, char* const* envp,
                                const ChildProcess::Options& options, int stdoutPipe, int errors) {
    const auto fail = [errors] { failStart(errors); };
    const auto redirect = [&](int fd, const char* file, int flags) {
        const int opened = ::open(file, flags, 0644);
        if (opened < 0)
            fail();
        // If fd was closed before, open may return that very number; closing it would then undo
        // the redirection.
        if (opened != fd) {
            if (::dup2(opened, fd) < 0)
                fail();
            ::close(opened);
        }
    };
    const auto route = [&](int fd, const ChildProcess::Output& output) {
        using To = ChildProcess::Output::To;
        if (output.to == To::discarded)
            redirect(fd, "/dev/null", O_WRONLY);
        else if (output.to == To::file)
            redirect(fd, output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        else if (output.to == To::pipe && ::dup2(stdoutPipe, fd) < 0)
            fail();
    };
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    // Handlers of the parent would be reset by the exec anyway, but ignored signals would stay
    // ignored.
    byDefault.sa_handler = SIG_DFL;
    for (const int number : signalsSent)
        sigaction(number, &byDefault, nullptr);
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    route(STDOUT_FILENO, options.out);
    route(STDERR_FILENO, options.err);
    ::execve(program, argv, envp);
    // Reached only when execve fails, since it does not return otherwise.
    failStart(errors);
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : ChildProcess(program, arguments, Options{}) {}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& stdoutFile,
                           const std::filesystem::path& stderrFile)
    : ChildProcess(program, arguments, [&] {
          Options options;
          options.out = Output::toFile(stdoutFile);
          options.err = Output::toFile(stderrFile);
          return options;
      }()) {}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const Options& options)
    : stopSignal_(options.stopSignal), stopGrace_(options.stopGrace) {
    // There is one pipe, and its read end serves readStdout().
    if (options.err.to == Output::To::pipe)
        throw std::invalid_argument("only stdout can go to a pipe");
    const std::filesystem::path path = located(program);
    // The child sees the name as the caller gave it in argv[0], not the path found on PATH.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Arguments and environment are built before the fork, because the forked child must not
    // allocate memory.
    std::vector<char*> argv = pointersTo(words);
    std::vector<std::string> variables = environmentWith(options.environment);
    std::vector<char*> envp = pointersTo(variables);
    std::optional<Pipe> output;
    if (options.out.to == Output::To::pipe)
        output.emplace();
    const int pipeEnd = output ? output->write() : -1;

    if (options.forked) {
        // Carries an errno from the child if its start fails. After a successful exec the write
        // end closes by itself, and the read below returns 0.
        Pipe errors;
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("cannot start " + program.string() + ": " +
                                     std::strerror(errno));
        if (pid_ == 0)
            becomeProgram(path.c_str(), argv.data(), envp.data(), options, pipeEnd, errors.write());
        // With its own write end open, the parent would wait for ever for the end of the data.
        errors.closeWrite();
        int error = 0;
        ssize_t got = 0;
        do
            got = ::read(errors.read(), &error, sizeof error);
        while (got < 0 && errno == EINTR);
        if (got > 0) {
            // Collects the failed child here, since the destructor does not run for an object
            // whose constructor throws.
            reap(0);
            throw std::runtime_error("cannot start " + program.string() + ": " +
                                     std::strerror(error));
        }
    } else {
        SpawnActions actions;
        actions.route(STDOUT_FILENO, options.out, pipeEnd);
        actions.route(STDERR_FILENO, options.err, pipeEnd);
        SpawnAttributes attributes;
        const int result = posix_spawn(&pid_, path.c_str(), actions.get(), attributes.get(),
                                       argv.data(), envp.data());
        // posix_spawn returns the error number instead of setting errno.
        if (result != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program.string() + ": " +
                                     std::strerror(result));
        }
    }
    if (output) {
        // Otherwise readStdout() would not see the end of the output, even after the child has
        // ended.
        output->closeWrite();
        stdoutPipe_ = output->releaseRead();
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && running()) {
        ::kill(pid_, stopSignal_);
        // SIGKILL cannot be handled, so no grace is given after it. After another signal the child
        // is killed only if it outlasts stopGrace_.
        if (stopSignal_ == SIGKILL || !endedWithin(stopGrace_)) {
            ::kill(pid_, SIGKILL);
            reap(0);
        }
    }
    if (stdoutPipe_ >= 0)
        ::close(stdoutPipe_);
}

// With WNOHANG wait4 returns 0 while the child runs, and status_ stays empty; with 0 it blocks
// until the child ends.
void ChildProcess::reap(int options) {
    int raw = 0;
    rusage used{};
    pid_t done = 0;
    do
        done = ::wait4(pid_, &raw, options, &used);
    while (done < 0 && errno == EINTR);
    if (done == pid_) {
        status_ = decode(raw);
        usage_ = used;
    } else if (done < 0) {
        status_ = -1; // not ours to wait for any more
    }
}

void ChildProcess::signal(int number) {
    if (pid_ > 0 && !status_)
        ::kill(pid_, number);
}

// Also reaps a child that has ended, so calling it may set status_ and usage_.
bool ChildProcess::running() {
    if (!status_)
        reap(WNOHANG);
    return !status_;
}

// Polls, checking at least once, so a limit of 0 asks for the present state.
std::optional<int> ChildProcess::endedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return std::nullopt;
        // The last sleep is shortened to the time left: a limit of 12 ms gives sleeps of about 5,
        // 5 and 2 ms, then a final check.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, 5ms));
    }
    return status_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (const auto status = endedWithin(timeout))
        return status;
    ::kill(pid_, SIGKILL);
    // Blocks until the killed child is gone. It sets status_, so a later endedWithin() reports how
    // the child ended.
    reap(0);
    return std::nullopt;
}

std::size_t ChildProcess::readStdout(std::span<char> buffer) {
    if (stdoutPipe_ < 0)
        throw std::logic_error("the child's stdout is not a pipe");
    std::size_t got = 0;
    // One read of a pipe may return less than was asked for, so reading goes on until the buffer
    // is full. A shorter result means the end of the output or a read error; an interrupted read
    // is repeated.
    while (got < buffer.size()) {
        const ssize_t read = ::read(stdoutPipe_, buffer.data() + got, buffer.size() - got);
        if (read > 0)
            got += static_cast<std::size_t>(read);
        else if (read == 0 || errno != EINTR)
            break;
    }
    return got;
}

} // namespace tesseler::test
