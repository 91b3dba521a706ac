// The blob visual as an orvane application: its descriptor and its hooks.
#pragma once

#include <memory>

#include "app/app.h"

namespace squelm {

// The descriptor the start function hands to the framework.
orvane::AppDescriptor descriptor();

// The application's `create` hook.
std::unique_ptr<orvane::App> create(orvane::CreateContext& context);

}  // namespace squelm
