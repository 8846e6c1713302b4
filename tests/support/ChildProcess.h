// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tesseler::test {

// A program run as a separate process, for tests and benchmarks. Its stdin is /dev/null and it
// starts with default handling of the signals tests send, whatever this process was started with
// (a background job of a script ignores SIGINT, nohup SIGHUP). Still running when the object
// goes, it is stopped and reaped. Used by one thread.
class ChildProcess {
public:
    // Where the child's stdout or stderr goes.
    struct Output {
        enum class To { inherited, discarded, file, pipe };

        static Output inherited() { return {}; }
        static Output discarded() { return {To::discarded, {}}; }
        // Created or truncated.
        static Output toFile(std::filesystem::path file) { return {To::file, std::move(file)}; }
        // Read with readStdout(); stdout only.
        static Output toPipe() { return {To::pipe, {}}; }

        To to = To::inherited;
        std::filesystem::path file;
    };

    struct Options {
        // "NAME=value" sets a variable for the child, "NAME" alone removes it; everything else is
        // this process's environment.
        std::vector<std::string> environment;
        Output out;
        Output err;
        // Sent by the destructor to a child that still runs. After any signal but SIGKILL the
        // child has `stopGrace` to end (a JACK server frees its registry entry) before SIGKILL.
        int stopSignal = SIGKILL;
        std::chrono::milliseconds stopGrace = std::chrono::seconds{10};
        // fork and exec rather than posix_spawn. A spawned child shares this process's memory
        // until its exec and the kernel counts all of it (JACK's shared memory included) into
        // the child's peak; a forked one starts from a copy of the private pages only.
        bool forked = false;
    };

    // Starts `program` with `arguments`; a name without '/' is looked up on this process's PATH.
    // Throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const Options& options);
    // Its stdout and stderr going to two files.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Sends `number` unless the child has been reaped.
    void signal(int number);
    bool running();
    // Exit status (128 + signal for a killed process) if it ends within `limit`; nothing if it
    // still runs then, and it is left running.
    std::optional<int> endedWithin(std::chrono::milliseconds limit);
    // Exit status once it ended; waits at most `timeout`. A child that has not ended by then hangs:
    // it is killed and reaped, and nothing is returned.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // What the ended child used (ru_maxrss: its peak resident memory, in kilobytes).
    const rusage& usage() const { return usage_; }
    // Reads stdout's pipe until `buffer` is full or the child closed it; returns the bytes read.
    std::size_t readStdout(std::span<char> buffer);

private:
    void reap(int options);

    pid_t pid_ = -1;
    int stopSignal_ = SIGKILL;
    std::chrono::milliseconds stopGrace_{};
    int stdoutPipe_ = -1;
    std::optional<int> status_;
    rusage usage_{};
};

} // namespace tesseler::test
