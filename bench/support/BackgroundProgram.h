#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tesseler::bench {

// A program started in the background with its output discarded, stopped with SIGTERM and
// reaped when the object goes. Used by one thread.
class BackgroundProgram {
public:
    // `words` is the command line; the program is looked up on PATH. Throws std::runtime_error
    // when it cannot be started.
    explicit BackgroundProgram(std::vector<std::string> words);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

private:
    pid_t pid_ = -1;
};

} // namespace tesseler::bench
