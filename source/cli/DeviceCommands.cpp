#include "DeviceCommands.h"

#include "DownloadProgressPrinter.h"
#include "FirmwareDownloader.h"
#include "KeyboardSettings.h"
#include "MidiFirmwareDownloader.h"
#include "MidiInput.h"
#include "MidiOutput.h"
#include "MidiSystem.h"
#include "PkgFirmware.h"
#include "PresetStore.h"
#include "ProductResetException.h"
#include "ReportCollector.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tesseler {

namespace {

// The window's words for the end of a download.
constexpr const char* powerCycleNow = "Please power off and power on your Tavrin/Olvane now";
constexpr const char* powerCycleAndRetry =
    "Please power off and power on your Tavrin/Olvane and re-download the firmware";

struct DeviceOptions {
    int device = 1;
    int input = -1;
    int output = -1;
    double waitSeconds = 2.0;
};

// Each command that talks MIDI makes one MidiSystem and hands it to every port and discovery it
// makes, so that on JACK the command is one client of its own for as long as it runs.
void checkMidiSystem() {
    if (const auto unknown = MidiSystem::unknownForcedApi())
        throw std::runtime_error(std::string{MidiSystem::apiVariable} + " is \"" + *unknown +
                                 "\"; use alsa or jack");
}

std::string modelName(std::int32_t model) {
    return model == KeyboardSettings::tavrinModel ? "Tavrin" : "Olvane";
}

void listDevices() {
    checkMidiSystem();
    MidiSystem midi;
    FirmwareDownloader engine{std::make_unique<MidiFirmwareDownloader>(midi)};
    if (engine.devices().empty()) {
        std::cerr << "tesseler: no keyboard found\n";
        return;
    }
    const auto names = MidiInput::deviceNames(midi);
    int number = 1;
    for (const DownloadDevice& device : engine.devices()) {
        const auto index = static_cast<std::size_t>(device.inputPort);
        const std::string name = index < names.size() ? names[index] : std::string{};
        std::cout << number++ << "  " << name << "  model " << device.model << " ("
                  << modelName(device.model) << "), input " << device.inputPort << ", output "
                  << device.outputPort << '\n';
    }
}

void listPorts() {
    checkMidiSystem();
    MidiSystem midi;
    const auto inputs = MidiInput::deviceNames(midi);
    const auto outputs = MidiOutput::deviceNames(midi);
    std::cout << "MIDI inputs:\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        std::cout << "  " << i << "  " << inputs[i] << '\n';
    std::cout << "MIDI outputs:\n";
    for (std::size_t i = 0; i < outputs.size(); ++i)
        std::cout << "  " << i << "  " << outputs[i] << '\n';
}

std::unique_ptr<Firmware> openUserPackage(const CliContext& context) {
    PresetStore store = context.userFolder ? PresetStore(*context.userFolder) : PresetStore();
    if (const auto& replacement = store.replacedUserPackage()) {
        if (!replacement->replaced)
            throw std::runtime_error(replacement->describe());
        std::cerr << "tesseler: " << replacement->describe() << '\n';
    }
    // Never send a package that does not carry the user's arrangement.
    const PackageWriteOutcome outcome = store.writeUserPackage();
    if (!outcome.written())
        throw std::runtime_error(outcome.describe() + "; nothing was sent");
    const auto path = store.userPackagePath();
    try {
        return std::make_unique<PkgFirmware>(path);
    } catch (const InvalidPkgPath&) {
        throw std::runtime_error("cannot open the user package file " + path.string());
    } catch (const InvalidPkgHeader&) {
        throw std::runtime_error("the user package file " + path.string() +
                                 " has no valid package header");
    } catch (const InvalidPkgFirmware&) {
        throw std::runtime_error("the image in the user package file " + path.string() +
                                 " is not whole 1024-byte blocks");
    }
}

void download(const CliContext& context, const DeviceOptions& options) {
    checkMidiSystem();
    MidiSystem midi;
    FirmwareDownloader engine{std::make_unique<MidiFirmwareDownloader>(midi)};
    const auto& devices = engine.devices();
    if (devices.empty())
        throw std::runtime_error("no keyboard found; nothing was sent");
    if (options.device < 1 || static_cast<std::size_t>(options.device) > devices.size())
        throw std::runtime_error("there is no keyboard " + std::to_string(options.device) +
                                 " (found " + std::to_string(devices.size()) + ")");
    const DownloadDevice& device = devices[static_cast<std::size_t>(options.device - 1)];
    engine.setInputPort(device.inputPort);
    engine.setOutputPort(device.outputPort);
    engine.setFirmware(openUserPackage(context));

    DownloadProgressPrinter progress{std::cout, isatty(STDOUT_FILENO) != 0};
    engine.setListener(&progress);
    try {
        engine.download(*engine.firmware());
    } catch (const ProductResetException&) {
        engine.setListener(nullptr);
        throw std::runtime_error(std::string{"Product Reset: "} + powerCycleAndRetry);
    } catch (const MidiInput::MidiInOpenFailure& e) {
        engine.setListener(nullptr);
        throw std::runtime_error("cannot open MIDI input " + std::to_string(device.inputPort) +
                                 " (MIDI error " + std::to_string(e.code) + "); nothing was sent");
    }
    engine.setListener(nullptr);
    if (!progress.started())
        throw std::runtime_error("the keyboard did not start its loader; nothing was sent");
    if (!progress.succeeded())
        throw std::runtime_error("Download did not complete successfully (" + engine.lastError() +
                                 "). " + powerCycleAndRetry);
    std::cout << "Complete\n" << powerCycleNow << '\n';
}

void info(const DeviceOptions& options) {
    checkMidiSystem();
    if (!std::isfinite(options.waitSeconds) || options.waitSeconds < 0)
        throw std::runtime_error("--wait must be a number of seconds, 0 or more");
    MidiSystem midi;
    if (options.output < 0 ||
        static_cast<std::uint32_t>(options.output) >= MidiOutput::deviceCount(midi))
        throw std::runtime_error("there is no MIDI output " + std::to_string(options.output));
    ReportCollector collector;
    std::unique_ptr<MidiInput> input;
    try {
        input = std::make_unique<MidiInput>(midi, &collector,
                                            static_cast<std::uint32_t>(options.input));
    } catch (const MidiInput::MidiInOpenFailure& e) {
        throw std::runtime_error("cannot open MIDI input " + std::to_string(options.input) +
                                 " (MIDI error " + std::to_string(e.code) + ")");
    }
    // The output stays open until the reply is in: a JACK client that is closed too soon after
    // it was opened may not have passed the request on yet.
    auto output = std::make_unique<MidiOutput>(midi, static_cast<std::uint32_t>(options.output));
    if (!output->isOpen())
        throw std::runtime_error("cannot open MIDI output " + std::to_string(options.output));
    const auto request = KeyboardSettings::reportRequest();
    output->sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    const auto wait = std::chrono::milliseconds{std::llround(options.waitSeconds * 1000.0)};
    const auto text = collector.waitForText(wait);
    output.reset();
    input.reset(); // the port goes before the collector it calls
    if (!text)
        throw std::runtime_error("no report arrived within " + std::to_string(wait.count()) +
                                 " ms");
    std::cout << *text << '\n';
}

} // namespace

void registerDeviceCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<DeviceOptions>();

    app.add_subcommand("devices", "List the keyboards found, numbered as in the window's list")
        ->callback([] { listDevices(); });

    app.add_subcommand("ports", "List the MIDI inputs and outputs with their indexes")
        ->callback([] { listPorts(); });

    auto* downloadCommand = app.add_subcommand(
        "download", "Send the user package file, with the user's arrangement, to a keyboard");
    downloadCommand->add_option("--device", options->device, "Keyboard number (default 1)")
        ->check(CLI::PositiveNumber);
    downloadCommand->callback([&context, options] { download(context, *options); });

    auto* infoCommand =
        app.add_subcommand("info", "Ask a keyboard for its device report and print it");
    infoCommand->add_option("--input", options->input, "MIDI input index")->required();
    infoCommand->add_option("--output", options->output, "MIDI output index")->required();
    infoCommand->add_option("--wait", options->waitSeconds,
                            "Seconds to wait for the report (default 2)");
    infoCommand->callback([options] { info(*options); });
}

} // namespace tesseler
