// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace tesseler {

// A raw MIDI device (/dev/snd/midiCcDd) read and written with plain file I/O: the device end of
// a USB MIDI cable, as a USB gadget shows it. Like a keyboard powered by its cable, it may not be
// there yet and may go away at any time: tryOpen is asked again until it opens, and a read or a
// write that finds the device gone closes it. Used by one thread.
class RawMidiDevice {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit RawMidiDevice(std::filesystem::path path);
    ~RawMidiDevice();
    RawMidiDevice(const RawMidiDevice&) = delete;
    RawMidiDevice& operator=(const RawMidiDevice&) = delete;

    // Opens the device when it is there; false while it is not (or still held by its last
    // user). Throws Error for any other reason it cannot be opened (no such device type, no
    // access).
    bool tryOpen();
    bool isOpen() const { return fd_ >= 0; }
    // Descriptor to poll for input while open, -1 otherwise.
    int fileDescriptor() const { return fd_; }

    // The bytes waiting (none when nothing is); closes the device and returns none when it went
    // away.
    std::vector<std::uint8_t> read();
    // Writes all of `bytes`, waiting up to 2 s at a time for room; false when it could not:
    // nobody read the other end for that long, or the device went away (and is closed).
    bool write(std::span<const std::uint8_t> bytes);

    const std::filesystem::path& path() const { return path_; }

private:
    void close();

    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace tesseler
