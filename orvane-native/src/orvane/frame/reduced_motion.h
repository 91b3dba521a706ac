// The desktop's "reduce animation" setting, read through gsettings, and the watcher thread that
// keeps it current while its owner lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// Runs `gsettings get org.gnome.desktop.interface enable-animations` (no shell) and answers
// whether the desktop asks for reduced motion; none when the setting can't be read.
std::optional<bool> query_desktop_reduced_motion();

// Starts the detached "orvane-reduced-motion" thread: it re-reads the setting every second into
// the flag and ends once the flag's last owner has dropped it.
void watch_desktop_reduced_motion(const std::shared_ptr<std::atomic<uint8_t>>& flag);

}  // namespace orvane
