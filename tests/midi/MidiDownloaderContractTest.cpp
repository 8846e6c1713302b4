// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The engine's contract suite, run on the MIDI platform against the simulated keyboard.
#include "DownloaderContract.h"
#include "SimulatedKeyboardProcess.h"
#include "midi/MidiFirmwareDownloader.h"

#include <iomanip>
#include <sstream>

namespace tesseler::test {
namespace {

// Half a second after the platform stopped waiting for the loader's answer.
constexpr auto lateLoaderMs =
    (KeyboardSettings::loaderReplyTimeout * MidiFirmwareDownloader::timeoutScale).count() + 500;

// Formats a byte as the simulator's options take it, for example 5 as "0x05". The int conversion
// is needed because a std::uint8_t would be streamed as a character, and setw holds only for the
// next item, so it comes after the prefix.
std::string hexByte(std::uint8_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(2) << std::setfill('0') << int{value};
    return text.str();
}

// Fits the simulator process to the interface of the contract suite. The script becomes
// command-line options when the process is created, so a keyboard's behaviour is fixed for its
// whole life.
class SimulatedKeyboardUnderTest final : public KeyboardUnderTest {
public:
    explicit SimulatedKeyboardUnderTest(const KeyboardScript& script) : sim_(options(script)) {}

    std::unique_ptr<FirmwareDownloader::Platform> makePlatform() override {
        return std::make_unique<MidiFirmwareDownloader>();
    }
    DownloadDevice device() const override { return sim_.device(); }
    // Ends the simulator before reading its count and image, so this comes last in a test: the
    // device is gone afterwards. A lost event fails the test here, since the image would then say
    // little about the downloader.
    std::vector<std::uint8_t> acceptedData() override {
        EXPECT_EQ(sim_.stop(), 0) << sim_.output();
        EXPECT_EQ(sim_.count("lost_events"), 0u);
        return sim_.image();
    }

private:
    // Turns the script into command-line words. Values at their defaults add nothing, so a plain
    // script with a ready loader gives an empty list and the simulator keeps its own defaults.
    static std::vector<std::string> options(const KeyboardScript& script) {
        std::vector<std::string> words;
        switch (script.loader) {
        case KeyboardScript::Loader::Ready:
            break;
        case KeyboardScript::Loader::NotReady:
            words.insert(words.end(), {"--loader-status", "0x30"});
            break;
        case KeyboardScript::Loader::ResetFirst:
            words.insert(words.end(),
                         {"--loader-status", hexByte(KeyboardSettings::loaderResetFirst)});
            break;
        case KeyboardScript::Loader::Silent:
            words.emplace_back("--loader-silent");
            break;
        case KeyboardScript::Loader::Late:
            // The answer is sent, but 500 ms after the platform's scaled wait is over, which sets
            // this case apart from a silent loader.
            words.insert(words.end(), {"--late-loader", std::to_string(lateLoaderMs)});
            break;
        }
        // Zero means that no frame is rejected. The status goes along only with a frame number, as
        // it has no meaning alone.
        if (script.rejectFrame != 0)
            words.insert(words.end(), {"--reject-frame", std::to_string(script.rejectFrame),
                                       "--reject-status", hexByte(script.rejectStatus)});
        if (script.silentFrame != 0)
            words.insert(words.end(), {"--silent-frame", std::to_string(script.silentFrame)});
        // One copy is the normal case, so the option is passed for any other number, zero
        // included.
        if (script.replyCopies != 1)
            words.insert(words.end(), {"--reply-copies", std::to_string(script.replyCopies)});
        return words;
    }

    SimulatedKeyboardProcess sim_;
};

} // namespace

// Names the keyboard kind in test listings instead of dumping its bytes.
void PrintTo(const KeyboardKind& kind, std::ostream* out) {
    *out << kind.name;
}

namespace {

// The factory stored in the keyboard kind: the suite calls it with a script and owns the keyboard
// it gets back.
std::unique_ptr<KeyboardUnderTest> makeSimulatedKeyboard(const KeyboardScript& script) {
    return std::make_unique<SimulatedKeyboardUnderTest>(script);
}

// Runs the shared suite with this one kind of keyboard. Another kind would be one more value in
// the list, with keyboardKindName naming its tests.
INSTANTIATE_TEST_SUITE_P(Midi, DownloaderContract,
                         testing::Values(KeyboardKind{"SimulatedKeyboard", makeSimulatedKeyboard}),
                         keyboardKindName);

} // namespace
} // namespace tesseler::test
