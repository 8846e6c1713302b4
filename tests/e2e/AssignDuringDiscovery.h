// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tesseler::test {

// `tesseler assign 7:1 0:5` lands while `tesseler download` looks for keyboards. Placed by events,
// not by time: the check holds the user folder's lock from before the download starts, does what
// the assign does once the download's discovery asks the keyboard who it is, and lets go. The
// download must send the file with the assign, and the assign must stay.
//
// Runs `cli` with a user folder under `dir`, against the one keyboard the MIDI system lists as
// `keyboard`; `stopKeyboard` stops that keyboard once the download has ended and returns the
// image it received. Checks with GoogleTest's assertions; one transport's test calls it.
void checkAnAssignDuringDiscoveryIsSentAndNeverUndone(
    const std::filesystem::path& cli, const std::filesystem::path& dir, const std::string& keyboard,
    const std::function<std::vector<std::uint8_t>()>& stopKeyboard);

} // namespace tesseler::test
