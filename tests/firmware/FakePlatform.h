// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "FakeKeyboard.h"
#include "firmware/FirmwareDownloader.h"

namespace tesseler::test {

// The download platform in front of a FakeKeyboard: every call goes to the keyboard, which the
// test keeps and inspects after the engine (owner of this platform) is gone. Single thread.
class FakePlatform final : public FirmwareDownloader::Platform {
public:
    explicit FakePlatform(FakeKeyboard& keyboard) : keyboard_(keyboard) {}

    std::vector<DownloadDevice> enumerateDevices() override { return keyboard_.enumerateDevices(); }
    bool open(const DownloadDevice& device) override { return keyboard_.open(device); }
    void close() override { keyboard_.close(); }
    void expectReply() override { keyboard_.expectReply(); }
    bool send(const std::vector<std::uint8_t>& message) override { return keyboard_.send(message); }
    std::vector<std::uint8_t> receiveReply() override { return keyboard_.receiveReply(); }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds) override {
        return keyboard_.unexpectedReply();
    }
    bool confirm(const DownloadDevice& device) override { return keyboard_.confirm(device); }
    std::uint64_t serverXruns() override { return keyboard_.xruns; }

private:
    FakeKeyboard& keyboard_;
};

} // namespace tesseler::test
