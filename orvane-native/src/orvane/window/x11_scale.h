// The desktop's scale settings as the X server publishes them (the root window's resources and
// the XSETTINGS manager's settings), read on a connection of its own, and a thread that watches
// both and reports each change.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "orvane/window/desktop_scale.h"

namespace orvane {

class X11ScaleWatch {
public:
    // Connects to the X server DISPLAY names; nullptr when there is none to connect to.
    static std::unique_ptr<X11ScaleWatch> connect();
    ~X11ScaleWatch();
    X11ScaleWatch(const X11ScaleWatch&) = delete;
    X11ScaleWatch& operator=(const X11ScaleWatch&) = delete;

    // The resources and XSETTINGS as they are now (before `start`), else as last seen by the watcher.
    ScaleSources sources();
    // Watches for a change of either; `changed` runs on the watcher's thread after each one.
    void start(std::function<void()> changed);

private:
    struct Connection;
    explicit X11ScaleWatch(std::unique_ptr<Connection> connection);
    void watch(const std::function<void()>& changed);

    std::unique_ptr<Connection> connection_;
    std::mutex mutex_;
    ScaleSources latest_;
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace orvane
