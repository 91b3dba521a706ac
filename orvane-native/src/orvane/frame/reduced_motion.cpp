// Reading the desktop's animation setting through gsettings, and the thread that watches it.
#include "orvane/frame/reduced_motion.h"

#include <chrono>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/system/process.h"

namespace orvane {

namespace {

Command animations_command() { return Command({"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"}); }

// Reads the setting with a command and an output buffer made beforehand, so that the watcher's
// every second allocates nothing.
std::optional<bool> query(const Command& command, std::string& output) {
    if (!run_capturing(command, output, 4096).succeeded()) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (output == "false") return true;
    if (output == "true") return false;
    return std::nullopt;
}

}  // namespace

std::optional<bool> query_desktop_reduced_motion() {
    const Command command = animations_command();
    std::string output;
    return query(command, output);
}

void set_watchers_asleep(WatcherGate& gate, bool asleep) {
    {
        const std::lock_guard lock(gate.mutex);
        if (gate.asleep == asleep) return;
        gate.asleep = asleep;
    }
    gate.changed.notify_all();
}

void watch_desktop_reduced_motion(const std::shared_ptr<std::atomic<uint8_t>>& flag,
                                  const std::shared_ptr<WatcherGate>& gate) {
    std::weak_ptr<std::atomic<uint8_t>> weak = flag;
    Status started = start_named_thread("orvane-reduced-motion", [weak, gate] {
        const Command command = animations_command();
        std::string output;
        output.reserve(4096);
        while (true) {
            {
                std::unique_lock lock(gate->mutex);
                // A second between reads; while the host is paused none, and one as it resumes.
                gate->changed.wait_for(lock, std::chrono::seconds(1), [&] { return gate->asleep; });
                gate->changed.wait(lock, [&] { return !gate->asleep; });
            }
            if (weak.expired()) return;
            std::optional<bool> reduced = query(command, output);
            auto owned = weak.lock();
            if (!owned) return;
            if (reduced) owned->store(*reduced ? 1 : 0, std::memory_order_relaxed);
        }
    });
    if (!started) fatal("the reduced-motion watcher didn't start: " + started.error());
}

}  // namespace orvane
