// The windowed host: window, events and the frame loop.
#pragma once

#include "orvane/app/app.h"
#include "orvane/app/args.h"

namespace orvane {

// Runs the event loop until the window closes. Prints "the event loop stopped" on a loop error.
void run_windowed(const AppDescriptor& descriptor, const Args& args, AppFactory create);

}  // namespace orvane
