// The native window handles a GPU surface is made from. Kept apart because the window-system
// headers it needs define macros (None, Status, ...) that clash with ordinary names.
#pragma once

#include <optional>

#include "orvane/gpu/context.h"

struct SDL_Window;

namespace orvane {

// X11 handles of the window; none on any other window system (Wayland included).
std::optional<SurfaceSource> surface_source_of(SDL_Window* window);

}  // namespace orvane
