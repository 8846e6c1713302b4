#include "presets/FileError.h"

namespace tesseler {

FileError::FileError(std::filesystem::path file, std::string cause)
    : std::runtime_error(file.string() + ": " + cause), file_(std::move(file)),
      cause_(std::move(cause)) {}

} // namespace tesseler
