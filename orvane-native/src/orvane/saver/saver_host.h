// The screen-saver host: the application drawn into a window another program made (the daemon's
// window, its settings dialog's preview, the root window), playing by itself, with no interface and
// no input. A thin adapter around the frame step the window and headless hosts share.
#pragma once

#include "orvane/app/app.h"
#include "orvane/app/args.h"

namespace orvane {

// Runs until the window goes or a signal (SIGTERM, SIGINT, SIGHUP) asks it to stop, then ends the
// process with status 0. Ends it with status 2 when the window id does not parse, 1 when it names no window or
// there is no X server or GPU.
[[noreturn]] void run_saver(const AppDescriptor& descriptor, const Args& args, AppFactory create);

}  // namespace orvane
