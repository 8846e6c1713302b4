// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include "ChildProcess.h"
#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tesseler::test {

// A USB MIDI keyboard inside the tests' VM: a configfs USB gadget (function "midi") on the
// kernel's dummy host controller, which snd-usb-audio enumerates as it would a keyboard (an ALSA
// sequencer client and port named after the product, a USB device with our vendor ID that libudev
// announces), and tesseler-keyboard-sim on the gadget's own raw MIDI end, answering as the
// keyboard. Only the host's side reaches the sequencer: the gadget's end is kept away from it, as
// the far end of a real cable is.
//
// The simulator starts before the cable is plugged and waits for its device, as a keyboard
// powered by its cable is ready when the computer first asks it. Up to four at a time (dummy_hcd
// num=4). Used by one thread; needs root, configfs and the modules the VM loads.
class UsbGadgetKeyboard {
public:
    // Makes the gadget (vendor 0x3A7F, `productId`, product and maker named `product`), starts
    // the simulator with `simOptions`, and plugs the cable in unless `plugged` is false. Throws
    // std::runtime_error when any of it fails.
    UsbGadgetKeyboard(std::string product, const std::vector<std::string>& simOptions = {},
                      std::uint16_t productId = 0x0101, bool plugged = true);
    // Unplugs, stops the simulator and removes the gadget.
    ~UsbGadgetKeyboard();
    UsbGadgetKeyboard(const UsbGadgetKeyboard&) = delete;
    UsbGadgetKeyboard& operator=(const UsbGadgetKeyboard&) = delete;

    // Plugs the cable in and waits until the keyboard's sequencer client is there and the
    // simulator has its device; returns when that was (the client seen, polled every 5 ms).
    std::chrono::steady_clock::time_point plug();
    // Pulls the cable and waits until the client is gone; returns when that was seen.
    std::chrono::steady_clock::time_point unplug();
    bool plugged() const { return !udc_.empty(); }

    const std::string& product() const { return product_; }
    // The sequencer client number of the host's side; -1 when not plugged.
    int client() const;
    // The device name the program gives it on ALSA: "Tavrin:Tavrin MIDI 1 20:0".
    std::string deviceName() const;

    // SIGTERM to the simulator and its exit status; afterwards count() and image() read what it
    // wrote.
    int stopSimulator();
    std::uint64_t count(const std::string& key) const;
    const std::map<std::string, std::uint64_t>& counts() const { return counts_; }
    std::vector<std::uint8_t> image() const;
    std::string simulatorOutput() const;

private:
    void removeGadget();

    std::string product_;
    std::filesystem::path gadget_;
    int cardIndex_ = -1;
    std::string udc_;
    TempFolder dir_;
    std::unique_ptr<ChildProcess> simulator_;
    std::map<std::string, std::uint64_t> counts_;
};

// The sequencer clients of the kernel as /proc/asound/seq/clients lists them: number and name.
std::map<int, std::string> sequencerClients();

} // namespace tesseler::test
