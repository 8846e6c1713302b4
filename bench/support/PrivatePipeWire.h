// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <filesystem>
#include <string>

namespace tesseler::bench {

// A private PipeWire (its own runtime folder, session bus, pipewire and wireplumber, the dummy
// driver) at a fixed quantum, started by the tests' fixture script. Programs reach it through
// `pw-jack` with environment() set. Stopped when the object goes.
class PrivatePipeWire {
public:
    PrivatePipeWire(const std::filesystem::path& stateFolder, int quantum);
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // "XDG_RUNTIME_DIR=…": what a client needs besides PipeWire's libjack.
    std::string runtimeVariable() const;

private:
    std::filesystem::path folder_;
};

} // namespace tesseler::bench
