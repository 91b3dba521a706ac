// Reading the desktop's animation setting through gsettings, and the thread that watches it.
#include "orvane/frame/reduced_motion.h"

#include <chrono>
#include <string>
#include <thread>

#include "orvane/core/fatal.h"
#include "orvane/system/process.h"

namespace orvane {

std::optional<bool> query_desktop_reduced_motion() {
    Result<std::string> answer =
        run_for_output({"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"});
    if (!answer) return std::nullopt;
    std::string& output = answer.value();
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (output == "false") return true;
    if (output == "true") return false;
    return std::nullopt;
}

void watch_desktop_reduced_motion(const std::shared_ptr<std::atomic<uint8_t>>& flag) {
    std::weak_ptr<std::atomic<uint8_t>> weak = flag;
    Status started = start_named_thread("orvane-reduced-motion", [weak] {
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (weak.expired()) return;
            std::optional<bool> reduced = query_desktop_reduced_motion();
            auto owned = weak.lock();
            if (!owned) return;
            if (reduced) owned->store(*reduced ? 1 : 0, std::memory_order_relaxed);
        }
    });
    if (!started) fatal("the reduced-motion watcher didn't start: " + started.error());
}

}  // namespace orvane
