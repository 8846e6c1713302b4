// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tesseler {

// How the simulated keyboard behaves, and which faults it shows. Frames count from 1.
struct SimulatedKeyboardOptions {
    enum class Identity { Normal, None, Long };

    std::string name;       // device (JACK client) name
    std::int32_t model = 2; // 1 Tavrin, 2 Olvane
    Identity identity = Identity::Normal;
    std::uint8_t deviceNumber = 0x00;         // byte 2 of the identity reply
    std::optional<std::uint8_t> loaderStatus; // nothing: ready
    bool loaderSilent = false;
    // The loader reply comes this late (it alone), after the program stopped waiting for it.
    std::chrono::milliseconds loaderDelay{0};
    std::optional<std::uint32_t> rejectFrame;
    std::uint8_t rejectStatus = 0x24;
    std::optional<std::uint32_t> silentFrame;
    std::uint32_t replyParts = 1;
    // Every loader and frame reply goes out this many times, as from a MIDI path that repeats.
    std::uint32_t replyCopies = 1;
    std::optional<std::uint32_t> slowFrame; // nothing with a delay: every reply is slow
    std::chrono::milliseconds replyDelay{0};
    std::string report;
    std::optional<std::filesystem::path> imageFile;
    std::optional<std::filesystem::path> statsFile;
};

} // namespace tesseler
