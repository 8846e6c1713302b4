// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "firmware/FirmwareFrame.h"

#include <cstdint>
#include <memory>

namespace tesseler {

// A firmware image walked once, block by block, as loader frames. Used by one thread at a time.
class Firmware {
public:
    // Common base of the package errors; carries nothing, the type says what went wrong.
    class Exception {};

    virtual ~Firmware() = default;

    // Number of image bytes.
    virtual std::int32_t size() const = 0;
    // Image bytes already turned into frames; a multiple of 1024.
    virtual std::int32_t position() const = 0;
    // True while a whole 1024-byte block remains after the position.
    virtual bool hasNextFrame() const = 0;
    // The frame for the block at the position; advances the position by 1024.
    // Call only while hasNextFrame() is true.
    virtual std::unique_ptr<FirmwareFrame> nextFrame() = 0;
    // The frame that nextFrame() returns next, built now (once) without taking it: the position
    // stays. A sender prepares it while the keyboard still judges the frame before, and takes it
    // only once that one was accepted. Call only while hasNextFrame() is true.
    virtual const FirmwareFrame& peekFrame() = 0;
};

// The package file cannot be opened for reading.
class InvalidPkgPath : public Firmware::Exception {};
// Shorter than 16 bytes, wrong magic, or a zero base address.
class InvalidPkgHeader : public Firmware::Exception {};
// The image is empty, not a whole number of 1024-byte blocks, or could not be read whole.
class InvalidPkgFirmware : public Firmware::Exception {};

} // namespace tesseler
