// The framework's entry, above every host.
#pragma once

#include "orvane/app/app.h"

namespace orvane {

// Parses the command line, then runs windowed or headless. Ends the process on failure; returns
// when the window closes or the headless run completes.
int run(AppDescriptor descriptor, AppFactory create, int argc, char** argv);

}  // namespace orvane
