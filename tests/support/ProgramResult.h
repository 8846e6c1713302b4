// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tesseler::test {

// What a program that ran to its end said.
struct ProgramResult {
    std::optional<int> status; // nothing: it did not end within the time-out and was killed
    std::string out;
    std::string err;
};

// Runs a program to its end (as ChildProcess starts it), its output kept in `folder`; `environment`
// changes the child's as ChildProcess::Options::environment says.
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder,
                         std::chrono::milliseconds timeout = std::chrono::seconds{120},
                         const std::vector<std::string>& environment = {});

} // namespace tesseler::test
