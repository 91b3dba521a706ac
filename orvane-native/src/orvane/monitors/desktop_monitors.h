// The session's monitors from whichever server shows them: the Wayland compositor's outputs in a
// Wayland session, RandR's monitors on X11.
#pragma once

#include <vector>

#include "orvane/core/result.h"
#include "orvane/monitors/monitor_list.h"

namespace orvane {

Result<std::vector<Monitor>> desktop_monitors(bool wayland_session);

}  // namespace orvane
