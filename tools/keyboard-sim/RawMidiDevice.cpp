// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RawMidiDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tesseler {

RawMidiDevice::RawMidiDevice(std::filesystem::path path) : path_(std::move(path)) {}

RawMidiDevice::~RawMidiDevice() {
    close();
}

bool RawMidiDevice::tryOpen() {
    if (fd_ >= 0)
        return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        return true;
    const int error = errno;
    // Not there yet, going away, or its card still held open by a user it had before.
    if (error == ENOENT || error == ENODEV || error == ENXIO || error == EBUSY || error == EINTR)
        return false;
    throw Error{"cannot open " + path_.string() + ": " + std::strerror(error)};
}

std::vector<std::uint8_t> RawMidiDevice::read() {
    std::vector<std::uint8_t> bytes(4096);
    while (fd_ >= 0) {
        const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.resize(static_cast<std::size_t>(count));
            return bytes;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        close(); // gone: ENODEV once the card was disconnected
    }
    return {};
}

bool RawMidiDevice::write(std::span<const std::uint8_t> bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
        if (count > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN) {
            // Nobody reads the other end (its port closed): give up on this reply rather than
            // wait for ever and miss the signal to stop.
            pollfd room{fd_, POLLOUT, 0};
            const int ready = ::poll(&room, 1, 2000);
            if (ready == 0)
                return false;
            if (ready > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0)
                continue;
            if (ready < 0 && errno == EINTR)
                continue;
        }
        close();
    }
    return fd_ >= 0;
}

void RawMidiDevice::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace tesseler
