// What the window shows of the application's window requests (fullscreen, title, cursor), and the
// desktop's screen saver held off while a fullscreen picture is in use. The record remembers what
// was last shown, so a request repeated each frame costs nothing.
#pragma once

#include <optional>

#include "orvane/app/window_requests.h"
#include "orvane/window/cursors.h"

struct SDL_Window;

namespace orvane {

struct ShownRequests {
    bool fullscreen = false;
    std::optional<Cursor> cursor_icon;
    std::optional<bool> cursor_hidden;
    bool screen_saver_held = false;
};

// Shows the pending requests on `window` and clears them. True when the window went into or out of
// fullscreen: its size may have changed without the window library saying so.
bool show_requests(SDL_Window* window, WindowRequests& requests, ShownRequests& shown, Cursors& cursors,
                   bool pointer_over_link, bool ambient_playing);

}  // namespace orvane
