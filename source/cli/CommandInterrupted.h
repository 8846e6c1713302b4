// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <stdexcept>
#include <string>

namespace tesseler {

// A command stopped by a signal. main prints the text and ends with the exit status it carries,
// not the 1 of an ordinary failure, so that scripts can tell the two apart.
class CommandInterrupted : public std::runtime_error {
public:
    CommandInterrupted(const std::string& message, int exitStatus)
        : std::runtime_error(message), exitStatus_(exitStatus) {}

    int exitStatus() const noexcept { return exitStatus_; }

private:
    int exitStatus_;
};

} // namespace tesseler
