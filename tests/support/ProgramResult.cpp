// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ProgramResult.h"

#include "ChildProcess.h"
#include "ServerLossNotice.h"

#include <fstream>
#include <sstream>

namespace tesseler::test {

// Sends the program's output to two files in the folder and reads them back once it has ended, so
// no full pipe can stall it. The file names are fixed: runs at the same time need different
// folders.
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& environment) {
    const auto outFile = folder / "program-stdout.txt";
    const auto errFile = folder / "program-stderr.txt";
    ProgramResult result;
    {
        ChildProcess::Options options;
        options.environment = environment;
        options.out = ChildProcess::Output::toFile(outFile);
        options.err = ChildProcess::Output::toFile(errFile);
        ChildProcess process{program, arguments, options};
        // After a time-out the status is empty, but the output written until then is still read
        // below.
        result.status = process.wait(timeout);
    }
    // A file that cannot be opened gives an empty string here, not an exception.
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream file{path, std::ios::binary};
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    result.out = read(outFile);
    result.err = read(errFile);
    noteServerLossIn(result.err);
    return result;
}

} // namespace tesseler::test
