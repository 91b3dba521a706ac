// The outputs of a Wayland compositor as monitor records, read once over a connection of their
// own (WAYLAND_DISPLAY): name (wl_output version 4), current mode, position and scale.
#pragma once

#include <vector>

#include "orvane/core/result.h"
#include "orvane/monitors/monitor_list.h"

namespace orvane {

// Fails when no compositor answers. An output of a compositor older than wl_output version 4 has
// no name of its own and is called "output-N", N counting from 1 in the order it was announced.
Result<std::vector<Monitor>> wayland_monitors();

}  // namespace orvane
