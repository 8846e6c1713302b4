// The README's run command under Xvfb: the window appears with its caption, and closing it ends
// the program with status 0.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// clang-format off
// Xlib defines macros (None, Status) that break other headers: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process, killed and reaped when it goes out of scope unless it has ended.
class Child {
public:
    Child(std::vector<std::string> argv, const std::vector<std::string>& extraEnv,
          posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            envStrings.emplace_back(*e);
        }
        envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> env;
        for (auto& e : envStrings) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], actions, nullptr, args.data(), env.data()) != 0) {
            pid_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status once the process has ended within the time given.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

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
    Child xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                "-nolisten", "tcp"},
               {});
    close(fds[1]);
    ASSERT_TRUE(xvfb.started()) << "Xvfb not found";
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = ":" + number;

    const std::filesystem::path userFolder =
        std::filesystem::temp_directory_path() / ("tesseler-startup-" + std::to_string(getpid()));
    std::filesystem::remove_all(userFolder);
    const std::string runScript = TESSELER_SOURCE_DIR "/scripts/run.sh";
    ASSERT_TRUE(std::filesystem::exists(runScript));
    Child program({"bash", runScript, "--user-folder", userFolder.string()},
                  {"DISPLAY=" + display, "TESSELER_BUILD_DIR=" TESSELER_BINARY_DIR});
    ASSERT_TRUE(program.started());

    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(display.c_str()));
    ASSERT_TRUE(x) << "cannot open " << display;
    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        window = findWindowNamed(x.get(), DefaultRootWindow(x.get()), "Norvale Program Tesseler v");
        if (window == 0) {
            ASSERT_FALSE(program.waitFor(100ms)) << "the program ended before its window showed";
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

    EXPECT_EQ(program.waitFor(60s), std::optional<int>(0));
    std::filesystem::remove_all(userFolder);
}

} // namespace
