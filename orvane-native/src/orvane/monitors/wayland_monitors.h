// The outputs of a Wayland compositor as monitor records, read once over a connection of their
// own (WAYLAND_DISPLAY): name (wl_output version 4, else xdg-output's), current mode, place on the
// compositor's desktop (xdg-output's, else wl_output's) and scale.
#pragma once

#include <vector>

#include "orvane/core/result.h"
#include "orvane/monitors/monitor_list.h"

namespace orvane {

// Fails when no compositor answers. An output named by neither protocol is called "output-N", N
// counting from 1 in the order it was announced.
Result<std::vector<Monitor>> wayland_monitors();

}  // namespace orvane
