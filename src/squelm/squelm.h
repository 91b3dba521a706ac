// The blob visual as an orvane application: its descriptor and its hooks.
#pragma once

#include <memory>

#include "orvane/app/app.h"
#include "orvane/app/args.h"

namespace squelm {

// The descriptor the start function hands to the framework; `args` is the command line, program
// name first (the output cap on a CPU adapter goes with the adaptive scale, which --render stops).
orvane::AppDescriptor descriptor(orvane::ArgList args = {});

// The application's `create` hook.
std::unique_ptr<orvane::App> create(orvane::CreateContext& context);

}  // namespace squelm
