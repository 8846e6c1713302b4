#pragma once

#include <filesystem>
#include <optional>

namespace tesseler {

// Options shared by every subcommand of `tesseler`, filled in by CLI11 before a callback runs.
struct CliContext {
    std::optional<std::filesystem::path> userFolder;
};

} // namespace tesseler
