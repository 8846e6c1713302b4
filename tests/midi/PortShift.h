// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The port-shift table: a device before the chosen keyboard appears or vanishes, or one of the
// keyboard's name takes its place, between discovery and the confirmation or between the
// confirmation and the opening of the ports. Whatever shifts, only the confirmed keyboard is ever
// asked to start its loader. One table and its checks (PortShiftTest.cpp), played on each MIDI
// transport by the ShiftTransport of the test program it is compiled into.
namespace tesseler::test {

enum class Shift { deviceBeforeAppears, deviceBeforeVanishes, sameNameReplaces };
enum class Moment { afterDiscovery, afterConfirmation };

struct ShiftCase {
    const char* name;
    Shift shift;
    Moment moment;
};

inline void PrintTo(const ShiftCase& row, std::ostream* out) {
    *out << row.name;
}

// Every row, for INSTANTIATE_TEST_SUITE_P(Transport, PortShift, testing::ValuesIn(...), name).
std::vector<ShiftCase> portShiftCases();
std::string portShiftCaseName(const testing::TestParamInfo<ShiftCase>& row);

// A device of the table: a separate process the program reaches through the transport.
class ShiftDevice {
public:
    virtual ~ShiftDevice() = default;
    // The device name the program lists it under.
    virtual std::string name() const = 0;
    // Ends it as a device that goes away; its exit status. Its counts can be read afterwards.
    virtual int stop() = 0;
    // What it counted ("identity_requests", "loader_requests"); missing keys read 0.
    virtual std::uint64_t count(const std::string& key) const = 0;
};

class ShiftTransport {
public:
    virtual ~ShiftTransport() = default;
    // A device called `name` that answers as a keyboard, or never answers at all.
    virtual std::unique_ptr<ShiftDevice> start(const std::string& name, bool keyboard) = 0;
};

// Defined once in each test program that compiles the table in: the transport it plays on.
std::unique_ptr<ShiftTransport> shiftTransport();

class PortShift : public testing::TestWithParam<ShiftCase> {};

} // namespace tesseler::test
