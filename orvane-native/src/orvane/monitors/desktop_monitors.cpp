// The choice between the two listings.
#include "orvane/monitors/desktop_monitors.h"

#include "orvane/monitors/wayland_monitors.h"
#include "orvane/monitors/x11_monitors.h"

namespace orvane {

Result<std::vector<Monitor>> desktop_monitors(bool wayland_session) {
    return wayland_session ? wayland_monitors() : x11_monitors();
}

}  // namespace orvane
