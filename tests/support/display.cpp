// Starting and stopping a private Xvfb and openbox for a window test.
#include "support/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/process.h"

namespace test_support {

namespace {

using namespace std::chrono_literals;

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

PrivateDisplay::PrivateDisplay(int width, int height)
    : screen_(std::to_string(width) + "x" + std::to_string(height) + "x24") {
    if (const char* display = std::getenv("DISPLAY")) saved_display_ = display;
    if (!installed("Xvfb") || !installed("openbox")) {
        missing = true;
        problem = "Xvfb and openbox are needed for window tests";
        return;
    }
    // On a loaded machine a window manager now and then never takes the screen of a server that
    // has just started; a second server and manager do.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (start()) return;
        stop_process(window_manager_);
        stop_process(server_);
    }
}

bool PrivateDisplay::start() {
    problem.clear();
    // Xvfb picks a free display number itself and writes it to this pipe once it takes connections,
    // so tests running side by side never race for a number.
    int ready_pipe[2];
    if (pipe(ready_pipe) != 0) {
        problem = "no pipe for the X server's display number";
        return false;
    }
    fcntl(ready_pipe[0], F_SETFD, FD_CLOEXEC);
    server_ = spawn({"/usr/bin/env", "Xvfb", "-displayfd", std::to_string(ready_pipe[1]), "-screen", "0",
                     screen_, "-nolisten", "tcp"},
                    "/dev/null", "/dev/null");
    close(ready_pipe[1]);
    std::string number;
    pollfd readable{.fd = ready_pipe[0], .events = POLLIN};
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        if (poll(&readable, 1, 100) <= 0) continue;
        char c;
        const ssize_t got = read(ready_pipe[0], &c, 1);
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    close(ready_pipe[0]);
    if (server_ <= 0 || number.empty()) {
        problem = "the private X server did not start";
        return false;
    }
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    // Fullscreen and close requests go through the window manager; wait until it manages the screen.
    window_manager_ = spawn({"/usr/bin/env", "openbox"}, "/dev/null", "/dev/null");
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        if (output_of("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos) {
            return true;
        }
    }
    int status = 0;
    const bool exited = waitpid(window_manager_, &status, WNOHANG) == window_manager_;
    if (exited) window_manager_ = -1;
    problem = "the window manager did not start on " + name + (exited ? " (it exited)" : " (it still runs)");
    return false;
}

PrivateDisplay::~PrivateDisplay() {
    stop_process(window_manager_);
    stop_process(server_);
    if (saved_display_) {
        setenv("DISPLAY", saved_display_->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace test_support
