// The desktop's "reduce animation" setting, read through gsettings, and the watcher thread that
// keeps it current while its owner lives and sleeps while its host is paused.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

// Runs `gsettings get org.gnome.desktop.interface enable-animations` (no shell) and answers
// whether the desktop asks for reduced motion; none when the setting can't be read.
std::optional<bool> query_desktop_reduced_motion();

// Where a paused host puts its background threads to sleep: nothing they watch matters while
// nothing is drawn, and a sleeping thread costs no wake-ups.
struct WatcherGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool asleep = false;
};

// Puts the threads that wait at `gate` to sleep, or wakes them (they look again at once).
void set_watchers_asleep(WatcherGate& gate, bool asleep);

// Starts the detached "orvane-reduced-motion" thread: it re-reads the setting every second into
// the flag, waits without reading while `gate` is asleep, and ends once the flag's last owner has
// dropped it.
void watch_desktop_reduced_motion(const std::shared_ptr<std::atomic<uint8_t>>& flag,
                                  const std::shared_ptr<WatcherGate>& gate);

}  // namespace orvane
