// Headless mode: the application driven on a fixed clock with scripted pointer input, rendered into
// an offscreen texture; then a PNG capture (and compare) or a bench report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orvane/app/app.h"
#include "orvane/app/args.h"

namespace orvane {

// Runs the whole headless mode; ends the process with status 1 on the failures it reports.
void run_headless(const AppDescriptor& descriptor, const Args& args, AppFactory create);

// The scripted pointer position of frame `index`, or none when no script applies.
std::optional<std::array<float, 2>> scripted_pointer(const Args& args, uint64_t index, uint64_t frame_count,
                                                     double time, const Viewport& viewport);

}  // namespace orvane
