#pragma once

#include "presets/FileError.h"

namespace tesseler {

// An arrangement file that could not be created, opened, read or written.
class ArrangementFileError : public FileError {
public:
    using FileError::FileError;
};

} // namespace tesseler
