// The desktop's scale of an X11 window: chosen at start from the command line, GDK_SCALE and the X
// server's settings, then followed while the X server's settings are what decided it. Elsewhere
// (Wayland) the window library applies the output's scale and none is chosen here.
#pragma once

#include <memory>

#include "orvane/app/args.h"
#include "orvane/window/desktop_scale.h"
#include "orvane/window/x11_scale.h"

namespace orvane {

struct DesktopScaleFollower {
    ScaleSources sources;
    DesktopScale chosen;
    std::unique_ptr<X11ScaleWatch> watch;  // absent when nothing that decides can change
};

// Chooses the scale; a problem with a source is reported as a diagnostic.
DesktopScaleFollower follow_desktop_scale(const Args& args);

// Reads the X server's settings again. True when the scale changed; `chosen` is then the new one.
bool desktop_scale_changed(DesktopScaleFollower& follower);

}  // namespace orvane
