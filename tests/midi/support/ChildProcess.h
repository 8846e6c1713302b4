#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tesseler::test {

// A program run as a separate process, its output going to two files. Killed and reaped when
// the object goes, if it still runs. Used by one thread.
class ChildProcess {
public:
    // Starts `program` with `arguments`; throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number);
    pid_t pid() const { return pid_; }
    // Exit status (128 + signal for a killed process) once it ended; waits at most `timeout`,
    // and kills it if it has not ended by then (returning nothing).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// What a program that ran to its end said.
struct ProgramResult {
    std::optional<int> status; // nothing: it did not end within the time-out and was killed
    std::string out;
    std::string err;
};

// Runs a program to its end, its output kept in `folder`.
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder,
                         std::chrono::milliseconds timeout = std::chrono::seconds{120});

} // namespace tesseler::test
