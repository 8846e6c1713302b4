// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "PackageBytes.h"
#include "TempFolder.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardGoneException.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/PkgFirmware.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace tesseler::test {
namespace {

// A MIDI system of a few devices whose listing changes as they come and go, as a real one's does:
// a device's index is its place in the listing now, its identity stays with its ports. Ports are
// found by identity; whatever reaches a device is counted against it. Single thread.
class ShiftingDevices {
public:
    struct Device {
        std::string name;
        std::int32_t model; // 0: silent
        MidiPortId input;
        MidiPortId output;
    };

    // Inserts at listing index `at`, which may be at most the current size. Devices from that
    // index on move up by one, and pointers into the listing may become invalid.
    void add(Device device, std::size_t at) {
        listed_.insert(listed_.begin() + static_cast<std::ptrdiff_t>(at), std::move(device));
    }
    // Devices behind the removed one move down by one; an unknown name changes nothing.
    void remove(const std::string& name) {
        std::erase_if(listed_, [&](const Device& d) { return d.name == name; });
    }
    std::int32_t indexOf(const std::string& name) const {
        const auto found = std::find_if(listed_.begin(), listed_.end(),
                                        [&](const Device& d) { return d.name == name; });
        return found == listed_.end() ? -1 : static_cast<std::int32_t>(found - listed_.begin());
    }

    std::vector<Device> listed_;
    std::map<std::string, int> loaderRequests; // by the ports' identity (input address + holder)
    // Counts each message sent while a device is open, under the same key as the loader requests.
    std::map<std::string, int> frameMessages;
};

// Joins address and holder, so two registrations of one port name stay apart: "Bench:out#3" and
// "Bench:out#7".
std::string key(const MidiPortId& id) {
    return id.address + "#" + id.holder;
}

class ShiftingPlatform final : public FirmwareDownloader::Platform {
public:
    // Keeps a reference, so the devices must outlive the platform and the engine that owns it. The
    // test can change the listing through the same object while the engine runs on it.
    explicit ShiftingPlatform(ShiftingDevices& devices) : devices_(devices) {}

    std::vector<DownloadDevice> enumerateDevices() override {
        std::vector<DownloadDevice> found;
        for (std::size_t k = 0; k < devices_.listed_.size(); ++k) {
            const auto& d = devices_.listed_[k];
            // Silent devices are left out but still use up an index: with "Aaa Synth" at 0, "Bench
            // Keys" is reported with ports 1 and 1, though it is the first device found.
            if (d.model != 0)
                found.push_back({d.model, static_cast<std::int32_t>(k),
                                 static_cast<std::int32_t>(k), d.name, false, d.input, d.output});
        }
        return found;
    }
    // Looks the device up again in the present listing, so a keyboard replaced since discovery is
    // not confirmed.
    bool confirm(const DownloadDevice& device) override { return find(device) != nullptr; }
    bool open(const DownloadDevice& device) override {
        // Searches anew instead of relying on the earlier confirmation, as the listing may have
        // changed in between.
        opened_ = find(device);
        if (opened_ == nullptr)
            throw KeyboardGoneException{};
        // Counted after the lookup succeeded, so a keyboard that is gone leaves no trace in the
        // counters.
        ++devices_.loaderRequests[key(opened_->input)];
        return true;
    }
    void close() override { opened_ = nullptr; }
    void expectReply() override {}
    bool send(const std::vector<std::uint8_t>&) override {
        // Needs a successful open() first, because opened_ is followed without a check. The
        // message's content plays no part; what matters is which device it reached.
        ++devices_.frameMessages[key(opened_->input)];
        return true;
    }
    std::vector<std::uint8_t> receiveReply() override {
        // Every frame is reported as accepted, so the download is not held up by the replies and
        // the counters show where its messages went.
        const auto reply = KeyboardSettings::statusReply(KeyboardSettings::frameAccepted);
        return {reply.begin(), reply.end()};
    }
    std::optional<std::string> unexpectedReply(std::chrono::milliseconds) override {
        return std::nullopt;
    }

private:
    // The device whose ports have these identities now, under that name and model.
    const ShiftingDevices::Device* find(const DownloadDevice& device) const {
        // Identities, name and model must all agree; the port indexes are left out on purpose,
        // since they go stale when the listing shifts. Returns null when nothing matches.
        for (const auto& d : devices_.listed_)
            if (d.input == device.inputId && d.output == device.outputId && d.name == device.name &&
                d.model == device.model)
                return &d;
        return nullptr;
    }

    ShiftingDevices& devices_;
    // Points into the listing, so the listing must not change while a device is open. The test
    // shifts it before the download starts.
    const ShiftingDevices::Device* opened_ = nullptr;
};

enum class Shift { deviceBeforeAppears, deviceBeforeVanishes, sameNameReplaces };
// The two gaps in which the listing can change: between finding and confirming the keyboard, and
// between confirming and opening it.
enum class Moment { afterDiscovery, afterConfirmation };

// The engine takes the keyboard as confirmed, identities and all: whatever happens among the
// devices after discovery, frames reach the confirmed keyboard or nobody.
TEST(EnginePortShift, FramesReachTheConfirmedKeyboardOrNobody) {
    const struct {
        const char* what;
        Shift shift;
        Moment moment;
    } cases[] = {
        {"appears before confirmation", Shift::deviceBeforeAppears, Moment::afterDiscovery},
        {"appears before opening", Shift::deviceBeforeAppears, Moment::afterConfirmation},
        {"vanishes before confirmation", Shift::deviceBeforeVanishes, Moment::afterDiscovery},
        {"vanishes before opening", Shift::deviceBeforeVanishes, Moment::afterConfirmation},
        {"replaced before confirmation", Shift::sameNameReplaces, Moment::afterDiscovery},
        {"replaced before opening", Shift::sameNameReplaces, Moment::afterConfirmation},
    };
    const ShiftingDevices::Device aaa{"Aaa Synth", 0, {"Aaa:in", "1"}, {"Aaa:out", "2"}};
    // Model 1 makes this device answer discovery, unlike "Aaa Synth" with model 0. It is the
    // keyboard chosen in every case.
    const ShiftingDevices::Device bench{"Bench Keys", 1, {"Bench:out", "3"}, {"Bench:in", "4"}};
    const ShiftingDevices::Device zed{"Zed Keys", 2, {"Zed:out", "5"}, {"Zed:in", "6"}};
    // Same name, same port names: only the ports' registration differs.
    const ShiftingDevices::Device benchAgain{
        "Bench Keys", 1, {"Bench:out", "7"}, {"Bench:in", "8"}};
    TempFolder dir;
    const auto package = dir.write("p.pkg", packageBytes(0x07F20000, sampleImage(4, 5)));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so the counters start at zero. Declared before the engine, whose
        // platform refers to it until destroyed.
        ShiftingDevices devices;
        // A device that is to vanish must be there at discovery, which puts "Bench Keys" at index
        // 1; in the other cases it starts at 0.
        if (c.shift == Shift::deviceBeforeVanishes)
            devices.add(aaa, 0);
        devices.add(bench, devices.listed_.size());
        devices.add(zed, devices.listed_.size());
        FirmwareDownloader engine{std::make_unique<ShiftingPlatform>(devices)};
        const auto chosen =
            std::find_if(engine.devices().begin(), engine.devices().end(),
                         [](const DownloadDevice& d) { return d.name == "Bench Keys"; });
        ASSERT_NE(chosen, engine.devices().end());
        // A copy of what discovery reported, including the index that is about to go stale.
        const DownloadDevice device = *chosen;

        const auto shift = [&] {
            switch (c.shift) {
            case Shift::deviceBeforeAppears:
                // Pushes "Bench Keys" from 0 to 1, so the remembered index 0 now names the silent
                // device.
                devices.add(aaa, 0);
                break;
            case Shift::deviceBeforeVanishes:
                // "Bench Keys" drops from 1 to 0, and the remembered index 1 now names "Zed Keys",
                // a keyboard that would also answer.
                devices.remove("Aaa Synth");
                break;
            case Shift::sameNameReplaces:
                devices.remove("Bench Keys");
                // Takes the old index, name and port names; the holder "7" in place of "3" is what
                // tells it apart.
                devices.add(benchAgain, 0);
                break;
            }
            // Makes sure the case tests something: if the old index still led to the right port,
            // an engine that went by index would pass too. Using at() throws if the index is
            // beyond the listing.
            EXPECT_NE(devices.listed_.at(static_cast<std::size_t>(device.inputPort)).input,
                      device.inputId)
                << "the listed index no longer names the keyboard's port";
        };
        if (c.moment == Moment::afterDiscovery)
            shift();
        const bool confirmed = engine.confirmDevice(device);
        if (c.moment == Moment::afterConfirmation)
            shift();
        bool gone = false;
        // A replacement before confirmation ends here without a download. One after confirmation
        // gets into download() and comes back as KeyboardGoneException.
        if (confirmed) {
            engine.setDevice(device);
            engine.setFirmware(std::make_unique<PkgFirmware>(package));
            try {
                engine.download(*engine.firmware());
            } catch (const KeyboardGoneException&) {
                gone = true;
            }
        }

        const bool replaced = c.shift == Shift::sameNameReplaces;
        // Both ways of stopping count alike: the download goes through in the two shift cases and
        // fails just for a replaced keyboard.
        EXPECT_EQ(confirmed && !gone, !replaced);
        // Reading a missing key through operator[] creates it with 0, so a device that was never
        // reached compares as zero.
        EXPECT_EQ(devices.loaderRequests[key(bench.input)], replaced ? 0 : 1);
        EXPECT_EQ(devices.frameMessages[key(bench.input)] > 0, !replaced);
        // The replacement is among those that must stay untouched, even with the same name and
        // model, because it is not the keyboard that was confirmed.
        for (const auto* other : {&aaa, &zed, &benchAgain}) {
            EXPECT_EQ(devices.loaderRequests[key(other->input)], 0) << other->name;
            EXPECT_EQ(devices.frameMessages[key(other->input)], 0) << other->name;
        }
    }
}

} // namespace
} // namespace tesseler::test
