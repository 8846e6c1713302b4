/*
 * Spawns the child with descriptors 1 and 2 opened on /dev/null; the pid stored by the constructor
 * is the one the destructor signals and then waits for.
 */
#include "BackgroundProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace tesseler::bench {

BackgroundProgram::BackgroundProgram(std::vector<std::string> words) {
    // These pointers refer into `words`, so it must stay unchanged until the spawn call returns.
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
        throw std::runtime_error("cannot start " + words.front());
}

BackgroundProgram::~BackgroundProgram() {
    // A failed start throws, so this never runs with `pid_` still -1, which kill takes as every
    // process.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

} // namespace tesseler::bench
