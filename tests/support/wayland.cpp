// Starting and stopping Weston on a private X server for a window test.
#include "support/wayland.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/process.h"

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each failure sets `problem` and returns early; the destructor then undoes only what was done,
// since saved_ and runtime_dir_ stay empty until reached.
PrivateWayland::PrivateWayland(int width, int height, int scale) {
    // `missing` is set only when something is not installed, so a test can skip in that case
    // rather than fail.
    if (display_.missing || std::system("command -v weston >/dev/null 2>&1") != 0) {
        missing = true;
        problem = display_.missing ? display_.problem : "weston is needed for Wayland window tests";
        return;
    }
    if (!display_.ready()) {
        problem = display_.problem;
        return;
    }
    // Saved before any setenv so the destructor can restore them; a variable that was unset is
    // recorded as nullopt and unset again.
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Wayland sockets live in the runtime folder, which must belong to the user alone.
    std::string pattern = (fs::temp_directory_path() / "squelm-wayland-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        problem = "no runtime folder for the compositor";
        return;
    }
    runtime_dir_ = pattern;
    // Set before spawning so Weston inherits it and puts its socket in this folder.
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    const std::string socket = "wayland-squelm";
    compositor_ = spawn({"/usr/bin/env", "weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
                         "--socket=" + socket, "--width=" + std::to_string(width),
                         "--height=" + std::to_string(height), "--scale=" + std::to_string(scale), "--idle-time=0",
                         "--no-config"},
                        "/dev/null", (runtime_dir_ / "weston.log").string());
    // Polls every 50 ms for up to 20 s until Weston's socket file appears.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < end && !fs::exists(runtime_dir_ / socket);) {
        std::this_thread::sleep_for(50ms);
    }
    // A non-positive pid means the spawn failed; the compositor's log goes into `problem` to show
    // why.
    if (compositor_ <= 0 || !fs::exists(runtime_dir_ / socket)) {
        problem = "weston did not start: " + slurp(runtime_dir_ / "weston.log");
        return;
    }
    // Set only once the socket exists, so clients started afterwards connect to this compositor.
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    // Up to 100 tries 100 ms apart for the first visible window of that class; empty output parses
    // as 0 and keeps the loop going.
    for (int i = 0; i < 100 && output_window == 0; ++i) {
        const std::string found = output_of("xdotool search --onlyvisible --class 'Weston Compositor' 2>/dev/null | head -1");
        output_window = std::strtoul(found.c_str(), nullptr, 10);
        if (output_window == 0) std::this_thread::sleep_for(100ms);
    }
    if (output_window == 0) problem = "weston's output window did not appear";
}

PrivateWayland::~PrivateWayland() {
    stop_process(compositor_);
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!runtime_dir_.empty()) fs::remove_all(runtime_dir_, ignored);
}

}  // namespace test_support
