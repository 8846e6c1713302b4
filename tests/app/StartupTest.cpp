// The README's run command under Xvfb: the window appears with its caption, and closing it ends
// the program with status 0.
#include "ChildProcess.h"
#include "TempFolder.h"

#include <chrono>
#include <filesystem>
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

TEST(Startup, ReadmeCommandOpensTheWindowAndClosingItEndsWithStatusZero) {
    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto xvfb = start(
        "Xvfb",
        {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
        {});
    close(fds[1]);
    ASSERT_TRUE(xvfb) << "Xvfb not found";
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = ":" + number;

    const tesseler::test::TempFolder temp;
    const std::filesystem::path userFolder = temp / "user";
    const std::string runScript = TESSELER_SOURCE_DIR "/scripts/run.sh";
    ASSERT_TRUE(std::filesystem::exists(runScript));
    const auto program = start("bash", {runScript, "--user-folder", userFolder.string()},
                               {"DISPLAY=" + display, "TESSELER_BUILD_DIR=" TESSELER_BINARY_DIR});
    ASSERT_TRUE(program);

    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(display.c_str()));
    ASSERT_TRUE(x) << "cannot open " << display;
    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        window = findWindowNamed(x.get(), DefaultRootWindow(x.get()), "Norvale Program Tesseler v");
        if (window == 0) {
            ASSERT_FALSE(program->endedWithin(100ms))
                << "the program ended before its window showed";
        }
    }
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

} // namespace
