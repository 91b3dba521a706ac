// Native X11 handles taken from the window library for the GPU surface.
#include "orvane/window/window_surface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace orvane {

std::optional<SurfaceSource> surface_source_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
    if (info.subsystem == SDL_SYSWM_X11) {
        return SurfaceSource{info.info.x11.display, info.info.x11.window};
    }
    return std::nullopt;
}

}  // namespace orvane
