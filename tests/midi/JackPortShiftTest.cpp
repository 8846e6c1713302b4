// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The port-shift table on the tests' JACK server, its devices simulated keyboards of their own.
#include "PortShift.h"
#include "SimulatedKeyboardProcess.h"

namespace tesseler::test {
namespace {

class JackDevice final : public ShiftDevice {
public:
    JackDevice(const std::string& name, bool keyboard)
        : process_({"--identity", keyboard ? "normal" : "none"}, name) {}
    std::string name() const override { return process_.name(); }
    int stop() override { return process_.stop(); }
    std::uint64_t count(const std::string& key) const override { return process_.count(key); }

private:
    SimulatedKeyboardProcess process_;
};

class JackTransport final : public ShiftTransport {
public:
    std::unique_ptr<ShiftDevice> start(const std::string& name, bool keyboard) override {
        return std::make_unique<JackDevice>(name, keyboard);
    }
};

} // namespace

std::unique_ptr<ShiftTransport> shiftTransport() {
    return std::make_unique<JackTransport>();
}

INSTANTIATE_TEST_SUITE_P(Jack, PortShift, testing::ValuesIn(portShiftCases()), portShiftCaseName);

} // namespace tesseler::test
