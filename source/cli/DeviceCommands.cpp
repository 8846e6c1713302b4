// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DeviceCommands.h"

#include "ArgumentChecks.h"
#include "ArrangementCommands.h"
#include "DownloadSignals.h"
#include "HistoryCommands.h"
#include "PrintableText.h"
#include "SignalWaiter.h"
#include "UsageError.h"
#include "cli/DownloadProgressPrinter.h"
#include "devices/USBDeviceDetector.h"
#include "download/DownloadPreparation.h"
#include "download/DownloadTexts.h"
#include "firmware/FirmwareDownloader.h"
#include "firmware/KeyboardGoneException.h"
#include "firmware/KeyboardLock.h"
#include "firmware/KeyboardSettings.h"
#include "firmware/LoaderUnansweredException.h"
#include "firmware/ProductResetException.h"
#include "history/KeyboardHistory.h"
#include "midi/MidiDeviceWatch.h"
#include "midi/MidiFirmwareDownloader.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"
#include "midi/NoticePipe.h"
#include "midi/ReportCollector.h"
#include "presets/PresetStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace tesseler {

namespace {

using Clock = std::chrono::steady_clock;

struct DeviceOptions {
    bool watch = false;
    // Checked for digits by the parser, against the keyboards found by the command.
    std::string device = "1";
    std::string input;
    std::string output;
    std::string waitSeconds = "2";
};

// Each command that talks MIDI makes one MidiSystem and hands it to every port and discovery it
// makes, so that on JACK the command is one client of its own for as long as it runs: this is
// its choice of system, --midi-api over TESSELER_MIDI_API over the default.
MidiSystem::Choice midiChoice(const CliContext& context) {
    try {
        return MidiSystem::choose(context.midiApi.empty() ? std::nullopt
                                                          : MidiSystem::apiNamed(context.midiApi));
    } catch (const MidiSystem::UnknownApi& e) {
        throw UsageError(e.what());
    }
}

// The keyboard the --device number names, 1 for the first of `count`.
// `after` ends the failure's words.
std::size_t keyboardIndex(const std::string& number, std::size_t count,
                          const std::string& after = "; nothing was sent") {
    // Digits only (the parser saw to that); more of them than any count means "too big".
    const auto digits = number.find_first_not_of('0');
    const std::string significant = digits == std::string::npos ? "" : number.substr(digits);
    const std::size_t value = significant.empty()      ? 0
                              : significant.size() > 9 ? count + 1
                                                       : std::stoul(significant);
    if (count == 0) {
        if (value < 1)
            throw UsageError("--device: expected a number from 1 up, not '" + number + "'");
        throw std::runtime_error("no keyboard found" + after);
    }
    if (value < 1)
        throw UsageError("--device: expected a number from 1 up, not '" + number + "'");
    // Which keyboards there are is known only once they are found: a run-time failure.
    if (value > count)
        throw std::runtime_error("--device " + number + ": only " + std::to_string(count) +
                                 (count == 1 ? " keyboard" : " keyboards") + " found" + after);
    return value - 1;
}

std::string modelName(std::int32_t model) {
    return model == KeyboardSettings::tavrinModel ? "Tavrin" : "Olvane";
}

// The keyboards found, with the download locks of this user and MIDI system in view.
FirmwareDownloader discover(MidiSystem& midi) {
    return FirmwareDownloader{std::make_unique<MidiFirmwareDownloader>(
        midi, MidiFirmwareDownloader::Probing::automatic,
        MidiFirmwareDownloader::keyboardLockFolder(midi.api()))};
}

std::string stateOf(const DownloadDevice& device) {
    if (device.busy)
        return "busy: another download to it is running";
    return "model " + std::to_string(device.model) + " (" + modelName(device.model) + ")";
}

void listDevices(const CliContext& context) {
    MidiSystem midi{midiChoice(context), context.trace};
    // Without the system no keyboard can be found, and "no keyboard found" would blame the
    // keyboards: its Unreachable is a run-time failure (exit 1).
    midi.checkReachable();
    const auto engine = discover(midi);
    if (engine.devices().empty()) {
        std::cerr << "tesseler: no keyboard found\n";
        return;
    }
    // What each keyboard was last sent: the keyboard cannot be asked.
    const auto history = KeyboardHistory(userFolderOf(context)).read();
    if (history.problem)
        std::cerr << "tesseler: " << *history.problem << '\n';
    int number = 1;
    for (const DownloadDevice& device : engine.devices())
        std::cout << number++ << "  " << device.name << "  " << stateOf(device) << ", input "
                  << device.inputPort << ", output " << device.outputPort << "  "
                  << lastDownloadText(history.find(device.name)) << '\n';
}

// One line for every keyboard that came, went or changed between two lists; a keyboard is known
// by its name, since the port indexes shift as other devices come and go.
void printChanges(const std::vector<DownloadDevice>& before,
                  const std::vector<DownloadDevice>& now) {
    const auto named = [](const std::vector<DownloadDevice>& list, const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const DownloadDevice& device) { return device.name == name; });
    };
    for (const DownloadDevice& device : before)
        if (named(now, device.name) == now.end())
            std::cout << "removed: " << device.name << '\n';
    for (const DownloadDevice& device : now) {
        const auto was = named(before, device.name);
        if (was == before.end())
            std::cout << "added: " << device.name << "  " << stateOf(device) << '\n';
        else if (was->model != device.model || was->busy != device.busy)
            std::cout << "changed: " << device.name << "  " << stateOf(device) << '\n';
    }
    std::cout.flush(); // whoever reads a pipe sees each line as it happens
}

// Tells the watch that a keyboard was plugged in or out; its MIDI ports follow a little later.
class UsbHint final : public USBDeviceDetector::Listener {
public:
    void deviceArrived(std::int32_t, std::int32_t) override { hinted = true; }
    void deviceRemoved(std::int32_t, std::int32_t) override { hinted = true; }
    bool hinted = false;
};

// Lists the keyboards, then one line for each that comes or goes until Ctrl-C, SIGTERM or the
// terminal's SIGHUP ends it (exit status 0: watching has no other end). Everything runs on the
// command's thread, waiting in poll() for the MIDI system's notices, USB arrivals and removals, and
// the signal.
void watchDevices(const CliContext& context) {
    NoticePipe stop;
    // First, so that every thread of the command, MIDI ones included, has the signals blocked.
    const SignalWaiter signals{[&stop](SignalWaiter::Signal) { stop.post(); }};
    MidiSystem midi{midiChoice(context), context.trace};
    try {
        midi.checkReachable();
    } catch (const MidiSystem::Unreachable& e) {
        // Watching goes on: the keyboards show once the system is there.
        std::cerr << "tesseler: " << e.what() << '\n';
    }
    MidiDeviceWatch watch{midi}; // before the first discovery, so nothing after it is missed
    auto engine = discover(midi);
    std::vector<DownloadDevice> shown = engine.devices();
    printChanges({}, shown);
    watch.start();
    UsbHint hint;
    std::unique_ptr<USBDeviceDetector> usb;
    try {
        usb = std::make_unique<USBDeviceDetector>(&hint);
        for (const auto productId : KeyboardSettings::usbProductIds)
            usb->addProduct(productId);
    } catch (const USBDeviceDetector::RegisterNotificationFailure& failure) {
        // The MIDI system's notices are enough; USB only hints.
        std::cerr << "tesseler: cannot watch USB devices (error " << failure.code << ")\n";
    }
    std::cerr << "tesseler: watching the keyboards; Ctrl-C ends\n";

    // When to look for the keyboards again; a notice puts it off by its settle delay.
    bool looking = false;
    Clock::time_point due{};
    const auto lookIn = [&](std::chrono::milliseconds settle) {
        due = looking ? std::max(due, Clock::now() + settle) : Clock::now() + settle;
        looking = true;
    };
    const auto lockFolder = MidiFirmwareDownloader::keyboardLockFolder(midi.api());
    for (;;) {
        pollfd watched[3] = {{stop.fileDescriptor(), POLLIN, 0},
                             {watch.fileDescriptor(), POLLIN, 0},
                             {usb ? usb->fileDescriptor() : -1, POLLIN, 0}};
        // A keyboard shown busy frees no MIDI port when the download to it ends: its lock is
        // looked at now and then.
        const bool anyBusy = std::any_of(shown.begin(), shown.end(),
                                         [](const DownloadDevice& device) { return device.busy; });
        auto timeout =
            looking ? std::clamp<long long>(
                          std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count(),
                          0, 60'000)
                    : -1;
        const long long recheck = std::chrono::milliseconds{MidiDeviceWatch::recheck}.count();
        if (anyBusy && (timeout < 0 || timeout > recheck))
            timeout = recheck;
        poll(watched, 3, static_cast<int>(timeout));
        if (stop.take())
            return;
        if (watch.takeChange())
            lookIn(MidiDeviceWatch::settle);
        if (usb && (watched[2].revents & POLLIN) != 0) {
            usb->processPendingEvents();
            if (std::exchange(hint.hinted, false))
                lookIn(USBDeviceDetector::midiPortsDelay);
        }
        if (anyBusy && std::any_of(shown.begin(), shown.end(), [&](const DownloadDevice& device) {
                return device.busy && !KeyboardLock::isHeld(lockFolder, device.name);
            }))
            lookIn(MidiDeviceWatch::settle);
        if (looking && Clock::now() >= due) {
            looking = false;
            engine.refreshDevices();
            printChanges(shown, engine.devices());
            shown = engine.devices();
        }
    }
}

void listPorts(const CliContext& context) {
    MidiSystem midi{midiChoice(context), context.trace};
    midi.checkReachable();
    const auto inputs = MidiInput::deviceNames(midi);
    const auto outputs = MidiOutput::deviceNames(midi);
    std::cout << "MIDI inputs:\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        std::cout << "  " << i << "  " << inputs[i] << '\n';
    std::cout << "MIDI outputs:\n";
    for (std::size_t i = 0; i < outputs.size(); ++i)
        std::cout << "  " << i << "  " << outputs[i] << '\n';
}

void download(CliContext& context, const DeviceOptions& options) {
    // First, so that every thread of the command, MIDI ones included, has the signals blocked.
    DownloadSignals signals{STDERR_FILENO};
    MidiSystem midi{midiChoice(context), context.trace};
    midi.checkReachable();
    auto engine = discover(midi);
    signals.checkStop();
    const auto& devices = engine.devices();
    const DownloadDevice device = devices[keyboardIndex(options.device, devices.size())];

    // The command has no arrangement of its own: nothing of the user folder is read before the
    // keyboard is chosen, and the user package file is sent as it is then, with whatever another
    // command wrote meanwhile, and never written.
    PresetStore store = context.userFolder ? PresetStore(*context.userFolder) : PresetStore();
    // A user package file that had to be replaced is not sent: the user looks at what was kept.
    if (const auto& replacement = store.replacedUserPackage())
        throw std::runtime_error(DownloadPreparation::packageReplaced(*replacement).text);
    auto prepared = DownloadPreparation::prepare(
        store, engine, device, MidiFirmwareDownloader::keyboardLockFolder(midi.api()),
        DownloadPreparation::Sending::fileOnDisk);
    if (prepared.refusal)
        throw std::runtime_error(prepared.refusal->text);
    signals.checkStop();

    DownloadProgressPrinter progress{std::cout, isatty(STDOUT_FILENO) != 0};
    signals.watch(engine, progress);
    engine.setListener(&signals);
    try {
        engine.download(*engine.firmware());
    } catch (const ProductResetException&) {
        engine.setListener(nullptr);
        throw std::runtime_error(std::string{DownloadTexts::productResetTitle} + ": " +
                                 DownloadTexts::powerCycleAndRetry);
    } catch (const LoaderUnansweredException&) {
        engine.setListener(nullptr);
        signals.checkStop(DownloadSignals::KeyboardState::maybeInLoader);
        throw std::runtime_error(DownloadTexts::loaderUnanswered);
    } catch (const KeyboardGoneException&) {
        engine.setListener(nullptr);
        throw std::runtime_error(DownloadPreparation::keyboardGone(device.name).english());
    } catch (const MidiInput::MidiInOpenFailure& e) {
        engine.setListener(nullptr);
        throw std::runtime_error(DownloadTexts::inputNotOpened(device.inputPort, e.code));
    }
    engine.setListener(nullptr);
    // The history's trouble is told, but the download's outcome is what counts.
    if (prepared.recorder && prepared.recorder->problem())
        std::cerr << "tesseler: " << *prepared.recorder->problem() << '\n';
    // The output going away ends nothing: the outcome goes to stderr, and the exit status is the
    // download's.
    const bool shown = !progress.outputLost();
    if (!shown) {
        std::cerr << "tesseler: the progress could not be shown"
                  << (progress.lossReason().empty() ? "" : ": " + progress.lossReason()) << '\n';
        context.outputLossTold = true;
    }
    signals.checkOutcome();
    if (!progress.started())
        throw std::runtime_error(DownloadTexts::loaderDidNotStart);
    if (!progress.succeeded()) {
        std::string text = DownloadTexts::failed(engine.lastError());
        if (const auto xruns = engine.lastDownloadXruns(); xruns > 0)
            text += "\n" + DownloadTexts::serverLostMessages(xruns).english();
        throw std::runtime_error(text);
    }
    if (shown)
        std::cout << "Complete\n" << DownloadTexts::powerCycleNow << '\n' << std::flush;
    if (!shown || !std::cout) {
        std::cerr << "tesseler: Complete. " << DownloadTexts::powerCycleNow << '\n';
        context.outputLossTold = true;
    }
}

void info(const CliContext& context, const DeviceOptions& options) {
    // The parser let through digits only, fewer than ten of them.
    const auto inputIndex = static_cast<std::uint32_t>(std::stoul(options.input));
    const auto outputIndex = static_cast<std::uint32_t>(std::stoul(options.output));
    MidiSystem midi{midiChoice(context), context.trace};
    midi.checkReachable();
    if (outputIndex >= MidiOutput::deviceCount(midi))
        throw std::runtime_error("there is no MIDI output " + options.output);
    ReportCollector collector;
    std::unique_ptr<MidiInput> input;
    try {
        input = std::make_unique<MidiInput>(midi, &collector, inputIndex);
    } catch (const MidiInput::MidiInOpenFailure& e) {
        throw std::runtime_error("cannot open MIDI input " + options.input + " (MIDI error " +
                                 std::to_string(e.code) + ")");
    }
    // The output stays open until the reply is in: a JACK client that is closed too soon after
    // it was opened may not have passed the request on yet.
    auto output = std::make_unique<MidiOutput>(midi, outputIndex);
    if (!output->isOpen())
        throw std::runtime_error("cannot open MIDI output " + options.output);
    const auto request = KeyboardSettings::reportRequest();
    output->sendLongMessage(request.data(), static_cast<std::uint32_t>(request.size()));
    const auto wait =
        std::chrono::milliseconds{std::llround(std::stod(options.waitSeconds) * 1000.0)};
    const auto text = collector.waitForText(wait);
    output.reset();
    input.reset(); // the port goes before the collector it calls
    if (!text)
        throw std::runtime_error("no report arrived within " + std::to_string(wait.count()) +
                                 " ms");
    // The device's words, not ours: nothing in them may act on the terminal.
    std::cout << PrintableText::escapeControls(*text) << '\n';
}

} // namespace

std::string keyboardNameAt(const CliContext& context, const std::string& number) {
    MidiSystem midi{midiChoice(context), context.trace};
    midi.checkReachable();
    const auto engine = discover(midi);
    const auto& devices = engine.devices();
    return devices[keyboardIndex(number, devices.size(), "")].name;
}

std::string midiSystemHelp() {
    return "MIDI system: the ALSA sequencer where the kernel has one, else JACK. --midi-api "
           "alsa|jack, or else the environment variable " +
           std::string{MidiSystem::apiVariable} + "=alsa|jack, chooses one.";
}

void registerDeviceCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<DeviceOptions>();
    const std::string deviceNames =
        "Device names: an input and an output of the same name are one device, and `devices` "
        "asks each such pair for its identity.\n"
        "  ALSA: the port's name as the sequencer gives it, \"client:port "
        "client-number:port-number\".\n"
        "  JACK: the client's name for a program with ports of its own. A bridge that holds "
        "many devices in one client (a2j, PipeWire's Midi-Bridge, jackd's system ports) names "
        "each by its port's name without the direction word:\n"
        "    \"a2j:Tavrin [20] (capture): Tavrin MIDI 1\" is \"Tavrin [20]: Tavrin MIDI 1\";\n"
        "  or by the port's alias where the name says nothing of the device:\n"
        "    \"system:midi_capture_1\", alias \"alsa_pcm:Tavrin/midi_capture_1\", is "
        "\"Tavrin/midi_1\".";

    auto* devicesCommand =
        app.add_subcommand("devices", "List the keyboards found, numbered as in the window's list");
    devicesCommand->add_flag(
        "--watch", options->watch,
        "Then print a line for each keyboard that comes, goes or changes "
        "(\"added: NAME  model ...\", \"removed: NAME\") until Ctrl-C, which ends it "
        "with exit status 0");
    devicesCommand->footer(midiSystemHelp() + "\n" + deviceNames);
    devicesCommand->callback([&context, options] {
        if (options->watch)
            watchDevices(context);
        else
            listDevices(context);
    });

    app.add_subcommand("ports", "List the MIDI inputs and outputs with their indexes")
        ->footer(midiSystemHelp() + "\n" + deviceNames)
        ->callback([&context] { listPorts(context); });

    auto* downloadCommand = app.add_subcommand(
        "download", "Send the user package file, with the user's arrangement, to a keyboard");
    downloadCommand
        ->add_option("--device", options->device,
                     "Keyboard number, as `devices` numbers them (default 1)")
        ->check(ArgumentChecks::keyboardNumber())
        ->type_name("N");
    downloadCommand->footer(
        "Ctrl-C before the first frame stops at once. Once frames go out it only "
        "warns: a second Ctrl-C within " +
        std::to_string(DownloadSignals::confirmWindow.count()) +
        " seconds, or SIGTERM, stops after the current frame, and the "
        "keyboard must then be powered off and on and downloaded again.\n" +
        midiSystemHelp());
    downloadCommand->callback([&context, options] { download(context, *options); });

    auto* infoCommand =
        app.add_subcommand("info", "Ask a keyboard for its device report and print it");
    infoCommand->add_option("--input", options->input, "MIDI input index, as `ports` lists it")
        ->required()
        ->check(ArgumentChecks::portIndex())
        ->type_name("INDEX");
    infoCommand->add_option("--output", options->output, "MIDI output index, as `ports` lists it")
        ->required()
        ->check(ArgumentChecks::portIndex())
        ->type_name("INDEX");
    infoCommand
        ->add_option("--wait", options->waitSeconds, "Seconds to wait for the report (default 2)")
        ->check(ArgumentChecks::seconds())
        ->type_name("SECONDS");
    infoCommand->footer(midiSystemHelp());
    infoCommand->callback([&context, options] { info(context, *options); });
}

} // namespace tesseler
