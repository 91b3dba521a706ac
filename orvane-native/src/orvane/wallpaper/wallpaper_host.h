// The wallpaper host (X11): the application drawn behind the desktop in a window of its own on
// each chosen monitor, playing by itself, with no interface, no focus and no clicks; it follows
// monitors added, removed, moved and resized. A thin adapter around the frame step the other hosts
// share, with one output per monitor.
#pragma once

#include "orvane/app/app.h"
#include "orvane/app/args.h"

namespace orvane {

// Runs until a signal (SIGTERM, SIGINT, SIGHUP) or the X server's end stops it, then ends the
// process with status 0. Ends it with status 1 in a Wayland session (whose background this host
// can't reach through XWayland), when a --monitor name matches no monitor, or when there is no X
// server, RandR or GPU.
[[noreturn]] void run_wallpaper(const AppDescriptor& descriptor, const Args& args, AppFactory create);

}  // namespace orvane
