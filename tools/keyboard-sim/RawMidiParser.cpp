// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "RawMidiParser.h"

namespace tesseler {

namespace {

constexpr std::uint8_t sysexStart = 0xF0;
constexpr std::uint8_t sysexEnd = 0xF7;
constexpr std::uint8_t firstRealTime = 0xF8;

} // namespace

void RawMidiParser::add(std::span<const std::uint8_t> bytes, const Sink& sink) {
    for (const std::uint8_t byte : bytes) {
        if (byte >= firstRealTime) {
            const std::uint8_t single[] = {byte};
            sink(single);
            continue;
        }
        if (inSysex_ && byte == sysexEnd) {
            message_.push_back(byte);
            sink(message_);
            message_.clear();
            inSysex_ = false;
            continue;
        }
        if ((byte & 0x80) != 0) {
            // A status byte ends the message before it, a system-exclusive one left open too:
            // that one is handed on as it is, and the keyboard's check refuses it.
            if (!message_.empty())
                sink(message_);
            message_.assign(1, byte);
            inSysex_ = byte == sysexStart;
            continue;
        }
        if (!message_.empty())
            message_.push_back(byte);
    }
    // A channel message is whole once its data bytes are in; sending it on at the next status
    // byte would hold it back, so it goes as soon as the bytes read so far end.
    if (!inSysex_ && !message_.empty()) {
        sink(message_);
        message_.clear();
    }
}

void RawMidiParser::reset() {
    message_.clear();
    inSysex_ = false;
}

} // namespace tesseler
