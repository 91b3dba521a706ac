// Whether anyone can see an X11 window, as the X server and the window manager say: fully covered by
// other windows (the server's visibility events) or hidden (`_NET_WM_STATE_HIDDEN`, which a
// window manager sets on a minimised or shaded window). Watched on a connection of its own by a
// thread that blocks on it, so watching costs no wake-ups while nothing changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace orvane {

// Why a window cannot be seen; none while it can.
enum class Unseen : uint8_t { No, Covered, Hidden };

// "covered by other windows", "hidden by the window manager"; empty for No.
const char* unseen_reason(Unseen unseen);

class X11Visibility {
public:
    // Watches `window` on the X server DISPLAY names; nullptr when there is none to connect to.
    static std::unique_ptr<X11Visibility> watch(uint64_t window, std::function<void()> changed);
    ~X11Visibility();
    X11Visibility(const X11Visibility&) = delete;
    X11Visibility& operator=(const X11Visibility&) = delete;

    Unseen unseen() const { return static_cast<Unseen>(unseen_.load(std::memory_order_relaxed)); }

private:
    struct Connection;
    explicit X11Visibility(std::unique_ptr<Connection> connection);
    void run(const std::function<void()>& changed);

    std::unique_ptr<Connection> connection_;
    std::atomic<uint8_t> unseen_{0};
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace orvane
