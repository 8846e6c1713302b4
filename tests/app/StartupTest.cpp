// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// The README's run command under Xvfb: the window appears with its caption, and closing it ends
// the program with status 0; an arrangement file named after it is loaded.
#include "ChildProcess.h"
#include "TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// clang-format off
// Xlib defines macros (None, Status) that break other headers: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
using tesseler::test::ChildProcess;

// The program started, or nothing when it cannot be.
std::unique_ptr<ChildProcess> start(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment) {
    ChildProcess::Options options;
    options.environment = environment;
    try {
        return std::make_unique<ChildProcess>(program, arguments, options);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

Window findWindowNamed(Display* display, Window parent, const std::string& prefix) {
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name).rfind(prefix, 0) == 0) {
                found = children[i];
            }
            XFree(name);
        }
        if (found == 0) {
            found = findWindowNamed(display, children[i], prefix);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// A display of its own: Xvfb picks a free one and writes its number to a pipe.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        server_ = start("Xvfb",
                        {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp"},
                        {});
        close(fds[1]);
        std::string number;
        char c = 0;
        while (server_ && read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    // Empty when Xvfb could not be started.
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// The README's run command with `arguments` on the display; settings stay in `temp`.
std::unique_ptr<ChildProcess> runWindow(const std::string& display,
                                        const tesseler::test::TempFolder& temp,
                                        std::vector<std::string> arguments) {
    const std::string runScript = TESSELER_SOURCE_DIR "/scripts/run.sh";
    if (!std::filesystem::exists(runScript)) {
        return nullptr;
    }
    arguments.insert(arguments.begin(), {runScript, "--user-folder", (temp / "user").string()});
    // ALSA, not JACK: a test may end the window at any moment, and a JACK client killed inside
    // jack_client_open or jack_client_close leaves a lock in JACK's per-user metadata database
    // (/dev/shm/jack_db-UID) that stops every later JACK client on the machine.
    return start("bash", arguments,
                 {"DISPLAY=" + display, "TESSELER_BUILD_DIR=" TESSELER_BINARY_DIR,
                  "XDG_CONFIG_HOME=" + (temp / "config").string(), "TESSELER_MIDI_API=alsa"});
}

// The first top-level window whose caption starts with `prefix`, once it shows.
Window awaitWindow(Display* display, ChildProcess& program, const std::string& prefix) {
    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        window = findWindowNamed(display, DefaultRootWindow(display), prefix);
        if (window == 0 && program.endedWithin(100ms)) {
            ADD_FAILURE() << "the program ended before its window showed";
            return 0;
        }
    }
    return window;
}

TEST(Startup, ReadmeCommandOpensTheWindowAndClosingItEndsWithStatusZero) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display";
    const tesseler::test::TempFolder temp;
    const auto program = runWindow(display.name(), temp, {});
    ASSERT_TRUE(program);

    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(display.name().c_str()));
    ASSERT_TRUE(x) << "cannot open " << display.name();
    const Window window = awaitWindow(x.get(), *program, "Norvale Program Tesseler v");
    ASSERT_NE(window, 0u) << "no window with the caption appeared";

    // What a window manager's close box sends.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.get(), window, False, NoEventMask, &event);
    XFlush(x.get());

    EXPECT_EQ(program->wait(60s), std::optional<int>(0));
}

// `preset-tesseler FILE.tessel` loads the file into the window as Load would: the arrangement
// changes and is not written yet, so the caption is marked.
TEST(Startup, AnArrangementFileNamedOnTheCommandLineIsLoaded) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display";
    const tesseler::test::TempFolder temp;
    const std::filesystem::path file = temp / "piano everywhere.tessel";
    {
        std::ofstream out(file, std::ios::binary);
        out << "0,0,7,0\r\n"; // slot 0:0 plays the factory's 7:0
    }
    const auto program = runWindow(display.name(), temp, {file.string()});
    ASSERT_TRUE(program);

    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(display.name().c_str()));
    ASSERT_TRUE(x) << "cannot open " << display.name();
    EXPECT_NE(awaitWindow(x.get(), *program, "*Norvale Program Tesseler v"), 0u)
        << "the caption was never marked: the file was not loaded";
}

} // namespace
