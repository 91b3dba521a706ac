// The window requests shown through the window library, and the screen-saver hold.
#include "orvane/window/window_requests_shown.h"

#include <SDL2/SDL.h>

namespace orvane {

bool show_requests(SDL_Window* window, WindowRequests& requests, ShownRequests& shown, Cursors& cursors,
                   bool pointer_over_link, bool ambient_playing) {
    bool fullscreen_changed = false;
    if (requests.fullscreen != FullscreenRequest::None) {
        const bool on = requests.fullscreen == FullscreenRequest::On;
        if (on != shown.fullscreen) {
            SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            shown.fullscreen = on;
            fullscreen_changed = true;
        }
        requests.fullscreen = FullscreenRequest::None;
    }
    if (requests.title) {
        SDL_SetWindowTitle(window, requests.title->c_str());
        requests.title.reset();
    }
    const Cursor icon = shown_cursor(requests.cursor, pointer_over_link);
    const bool hidden = icon == Cursor::None;
    if (!hidden && shown.cursor_icon != icon) {
        if (SDL_Cursor* cursor = cursors.get(icon)) SDL_SetCursor(cursor);
        shown.cursor_icon = icon;
    }
    if (shown.cursor_hidden != hidden) {
        SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
        shown.cursor_hidden = hidden;
    }
    // Like a video player: a fullscreen picture someone is using holds the screen saver off; a
    // window, or ambient play that nobody is using, lets the desktop blank and lock.
    const bool hold = shown.fullscreen && !ambient_playing;
    if (hold != shown.screen_saver_held) {
        if (hold) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
        shown.screen_saver_held = hold;
    }
    return fullscreen_changed;
}

}  // namespace orvane
