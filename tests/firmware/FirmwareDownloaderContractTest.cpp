// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "DownloaderContract.h"
#include "FakeKeyboard.h"
#include "FakePlatform.h"

namespace tesseler::test {
namespace {

// Runs the shared downloader contract against the in-memory fake keyboard. The constructor
// translates the contract's script into the fake's own, makePlatform puts a platform in front of
// that same fake, and acceptedData checks the wire before handing back what arrived. The platforms
// refer to the keyboard held here, so this object must outlive them.
class FakeKeyboardUnderTest final : public KeyboardUnderTest {
public:
    explicit FakeKeyboardUnderTest(const KeyboardScript& script) {
        keyboard_.devices = {{2, 3, 4, "Olvane", false}, {1, 0, 1, "Tavrin", false}};
        switch (script.loader) {
        case KeyboardScript::Loader::Ready:
            break;
        case KeyboardScript::Loader::NotReady:
            keyboard_.loader = FakeKeyboard::Loader::NotReady;
            break;
        case KeyboardScript::Loader::ResetFirst:
            keyboard_.loader = FakeKeyboard::Loader::ResetFirst;
            break;
        // Both cases map to one state, because the fake has no clock and throws the same exception
        // for a missing and a late answer.
        case KeyboardScript::Loader::Silent:
        case KeyboardScript::Loader::Late:
            keyboard_.loader = FakeKeyboard::Loader::Unanswered;
            break;
        }
        // Frames count from 1, so 0 scripts nothing.
        if (script.rejectFrame > 0)
            keyboard_.replies[script.rejectFrame] = {0xF0, script.rejectStatus, 0xF7};
        if (script.silentFrame > 0)
            keyboard_.replies[script.silentFrame] = {};
        keyboard_.replyCopies = script.replyCopies;
    }

    std::unique_ptr<FirmwareDownloader::Platform> makePlatform() override {
        return std::make_unique<FakePlatform>(keyboard_);
    }
    DownloadDevice device() const override { return {1, 0, 1, "Tavrin", false}; }
    std::vector<std::uint8_t> acceptedData() override {
        // The streamed text is evaluated only when the expectation fails, so the optional is
        // dereferenced only while it holds a value.
        EXPECT_FALSE(keyboard_.wireFault) << *keyboard_.wireFault;
        EXPECT_FALSE(keyboard_.portsOpen) << "the download left the ports open";
        return keyboard_.acceptedData;
    }

private:
    FakeKeyboard keyboard_;
};

INSTANTIATE_TEST_SUITE_P(Fake, DownloaderContract,
                         testing::Values(KeyboardKind{
                             "Fake",
                             [](const KeyboardScript& script) {
                                 return std::unique_ptr<KeyboardUnderTest>(
                                     std::make_unique<FakeKeyboardUnderTest>(script));
                             }}),
                         keyboardKindName);

} // namespace
} // namespace tesseler::test
