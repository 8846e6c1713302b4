// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace tesseler {

// Everything that identifies the maker's hardware or opens its loader, and the layouts of the
// messages both sides of the keyboard contract speak. Nothing else in the project spells these
// values: the MIDI platform, the device detector and the simulated keyboard all read them here.
struct KeyboardSettings {
    // USB identity.
    static constexpr std::uint16_t usbVendorId = 0x3A7F;
    static constexpr std::array<std::uint16_t, 4> usbProductIds{0x0101, 0x0102, 0x0201, 0x0202};

    static constexpr bool isKeyboardProduct(std::uint16_t vendorId, std::uint16_t productId) {
        if (vendorId != usbVendorId)
            return false;
        for (const auto id : usbProductIds)
            if (id == productId)
                return true;
        return false;
    }

    // MIDI manufacturer ID of the report request.
    static constexpr std::uint8_t manufacturerId = 0x7D;

    // Identity reply model codes (byte 5) and the model numbers they give.
    static constexpr std::uint8_t tavrinModelCode = 0x31;
    static constexpr std::uint8_t olvaneModelCode = 0x32;
    static constexpr std::int32_t tavrinModel = 1;
    static constexpr std::int32_t olvaneModel = 2;

    // Model number for a model code; 0 when the code names no keyboard that takes a download.
    static constexpr std::int32_t modelFromCode(std::uint8_t code) {
        if (code == tavrinModelCode)
            return tavrinModel;
        if (code == olvaneModelCode)
            return olvaneModel;
        return 0;
    }

    // Model code for a model number (for the simulated keyboard); 0 for an unknown model.
    static constexpr std::uint8_t codeForModel(std::int32_t model) {
        if (model == tavrinModel)
            return tavrinModelCode;
        if (model == olvaneModel)
            return olvaneModelCode;
        return 0;
    }

    // Seven 7-bit ASCII characters that ask the keyboard to start its loader.
    static constexpr std::string_view loaderCode = "TSLOADR";

    // Raw bytes 2..5 of every firmware frame.
    static constexpr std::array<std::uint8_t, 4> loaderKey{0x5A, 0xA5, 0x3C, 0xC3};

    // Status byte (byte 1) of a loader reply.
    static constexpr std::uint8_t loaderReady = 0x22;
    static constexpr std::uint8_t loaderResetFirst = 0x15;

    // Status byte (byte 1) of a frame reply.
    static constexpr std::uint8_t frameAccepted = 0x1A;
    static constexpr std::uint8_t errCrc = 0x20;
    static constexpr std::uint8_t errCode = 0x21;
    static constexpr std::uint8_t errLen = 0x22;
    static constexpr std::uint8_t errEof = 0x23;
    static constexpr std::uint8_t errVerify = 0x24;
    static constexpr std::uint8_t errErase = 0x25;
    static constexpr std::uint8_t errReset = 0x77;

    // How long the host waits for each kind of reply.
    static constexpr std::chrono::milliseconds identityReplyTimeout{500};
    static constexpr std::chrono::milliseconds loaderReplyTimeout{500};
    static constexpr std::chrono::milliseconds frameReplyTimeout{1500};

    static constexpr std::uint8_t sysexStart = 0xF0;
    static constexpr std::uint8_t sysexEnd = 0xF7;

    // Universal non-real-time Identity Request, device number 00.
    static constexpr std::array<std::uint8_t, 6> identityRequest() {
        return {sysexStart, 0x7E, 0x00, 0x06, 0x01, sysexEnd};
    }

    static constexpr std::size_t identityReplyLength = 9;

    // Identity reply as a keyboard sends it: F0 7E dd 06 02 mm xx xx F7 (dd, xx not looked at).
    static constexpr std::array<std::uint8_t, identityReplyLength>
    identityReply(std::uint8_t modelCode, std::uint8_t deviceNumber = 0x00) {
        return {sysexStart, 0x7E, deviceNumber, 0x06, 0x02, modelCode, 0x00, 0x00, sysexEnd};
    }

    // Model number an identity reply announces; 0 unless it has the accepted 9-byte form and a
    // known model code.
    static constexpr std::int32_t modelFromIdentityReply(std::span<const std::uint8_t> reply) {
        if (reply.size() != identityReplyLength)
            return 0;
        if (reply[0] != sysexStart || reply[1] != 0x7E || reply[3] != 0x06 || reply[4] != 0x02 ||
            reply[8] != sysexEnd)
            return 0;
        return modelFromCode(reply[5]);
    }

    // F0, the loader code, F7.
    static constexpr std::array<std::uint8_t, 9> loaderRequest() {
        std::array<std::uint8_t, 9> message{};
        message[0] = sysexStart;
        for (std::size_t i = 0; i < loaderCode.size(); ++i)
            message[i + 1] = static_cast<std::uint8_t>(loaderCode[i]);
        message[8] = sysexEnd;
        return message;
    }

    // F0, manufacturer ID, 00, "MFG RPT", F7.
    static constexpr std::array<std::uint8_t, 11> reportRequest() {
        return {sysexStart, manufacturerId, 0x00, 'M', 'F', 'G', ' ', 'R', 'P', 'T', sysexEnd};
    }

    // Whether a whole system-exclusive message can be a loader or frame reply. The keyboard
    // answers F0, status, F7; universal messages (an identity reply) never are one, and a longer
    // message is one only when byte 1 is a status the loader uses, so that another device's data
    // on the same port is not taken for an answer.
    static constexpr bool isLoaderReply(std::span<const std::uint8_t> message) {
        if (message.size() < 3 || message.front() != sysexStart || message.back() != sysexEnd)
            return false;
        const std::uint8_t status = message[1];
        if (status == 0x7E || status == 0x7F)
            return false;
        if (message.size() == 3)
            return true;
        return status == frameAccepted || (status >= errCrc && status <= errErase) ||
               status == errReset || status == loaderResetFirst;
    }

    // A loader or frame reply as a keyboard sends it: F0, status, F7.
    static constexpr std::array<std::uint8_t, 3> statusReply(std::uint8_t status) {
        return {sysexStart, status, sysexEnd};
    }
};

} // namespace tesseler
