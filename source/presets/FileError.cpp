#include "presets/FileError.h"

namespace tesseler {

FileError::FileError(std::filesystem::path file, std::string cause)
    : std::runtime_error(file.string() + ": " + cause), file_(std::move(file)),
      cause_(std::move(cause)) {}

FileError::FileError(std::filesystem::path file, std::string cause, const std::string& message)
    : std::runtime_error(message), file_(std::move(file)), cause_(std::move(cause)) {}

} // namespace tesseler
