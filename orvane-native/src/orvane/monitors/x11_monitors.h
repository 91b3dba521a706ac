// The monitors of an X server from RandR's monitor list (a monitor set by `xrandr --setmonitor`
// counts as one), and the events that say the list changed. Takes the caller's connection: it
// opens none of its own except for the one-off listing.
#pragma once

#include <vector>

#include "orvane/core/result.h"
#include "orvane/monitors/monitor_list.h"

namespace orvane {

// The active monitors on `display` (a Display*), primary first as RandR orders them. Fails when
// the server has no RandR 1.5.
Result<std::vector<Monitor>> x11_monitors(void* display);

// Connects to DISPLAY, lists, disconnects.
Result<std::vector<Monitor>> x11_monitors();

// Asks `display` for the events of screen, output and CRTC changes on its root; the number RandR's
// events start at, which `is_monitor_change` needs. Fails without RandR.
Result<int> watch_monitor_changes(void* display);

// Whether `event` (an XEvent*) is one of those RandR events; it also updates Xlib's idea of the
// screen's size.
bool is_monitor_change(void* event, int event_base);

}  // namespace orvane
