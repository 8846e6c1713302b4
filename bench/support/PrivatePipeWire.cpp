// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PrivatePipeWire.h"

#include "ProgramResult.h"

#include <stdexcept>

namespace tesseler::bench {

PrivatePipeWire::PrivatePipeWire(const std::filesystem::path& stateFolder, int quantum)
    : folder_(stateFolder) {
    std::filesystem::create_directories(folder_);
    const auto started = test::runProgram(TESSELER_PIPEWIRE_SCRIPT,
                                          {"start", folder_.string(), std::to_string(quantum)},
                                          folder_, std::chrono::seconds{60});
    // A throw here means the destructor never runs, so "stop" is sent only after a start that
    // returned status 0.
    if (started.status != 0)
        throw std::runtime_error("PipeWire did not start: " + started.err);
}

// The folder identifies the instance to stop; the result is ignored, so a failed stop goes
// unreported.
PrivatePipeWire::~PrivatePipeWire() {
    test::runProgram(TESSELER_PIPEWIRE_SCRIPT, {"stop", folder_.string()}, folder_,
                     std::chrono::seconds{60});
}

// A state folder of /tmp/pw gives "XDG_RUNTIME_DIR=/tmp/pw/run".
std::string PrivatePipeWire::runtimeVariable() const {
    return "XDG_RUNTIME_DIR=" + (folder_ / "run").string();
}

} // namespace tesseler::bench
