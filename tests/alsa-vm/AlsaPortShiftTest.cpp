// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The port-shift table on the ALSA sequencer of the tests' VM, its devices USB keyboards made of
// gadgets: plugging and unplugging one moves the sound cards, and with them the sequencer's
// client numbers, of the others.
#include "PortShift.h"
#include "UsbGadgetKeyboard.h"

namespace tesseler::test {
namespace {

class UsbDevice final : public ShiftDevice {
public:
    UsbDevice(const std::string& product, bool keyboard)
        : keyboard_(std::make_unique<UsbGadgetKeyboard>(
              product, keyboard ? std::vector<std::string>{}
                                : std::vector<std::string>{"--identity", "none"})),
          name_(keyboard_->deviceName()) {}
    std::string name() const override { return name_; }
    // Unplugs it and gives its gadget back, so that up to four devices can come and go.
    int stop() override {
        if (keyboard_) {
            keyboard_->unplug();
            status_ = keyboard_->stopSimulator();
            counts_ = keyboard_->counts();
            keyboard_.reset();
        }
        return status_;
    }
    std::uint64_t count(const std::string& key) const override {
        const auto found = counts_.find(key);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    std::unique_ptr<UsbGadgetKeyboard> keyboard_;
    std::string name_;
    int status_ = -1;
    std::map<std::string, std::uint64_t> counts_;
};

class UsbTransport final : public ShiftTransport {
public:
    std::unique_ptr<ShiftDevice> start(const std::string& name, bool keyboard) override {
        return std::make_unique<UsbDevice>(name, keyboard);
    }
};

} // namespace

std::unique_ptr<ShiftTransport> shiftTransport() {
    return std::make_unique<UsbTransport>();
}

INSTANTIATE_TEST_SUITE_P(Alsa, PortShift, testing::ValuesIn(portShiftCases()), portShiftCaseName);

} // namespace tesseler::test
