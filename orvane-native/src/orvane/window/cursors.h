// Mouse cursors for the window: the desktop theme's own images where it has them ("grab",
// "grabbing"), the window library's system cursors otherwise. Created once, on first use.
#pragma once

#include <SDL2/SDL_mouse.h>

#include <array>
#include <string>

#include "orvane/frame/host_state.h"

namespace orvane {

// The cursor the window shows: the pointing hand over an overlay link, unless the application hides
// the cursor (`None`), which always wins; otherwise what the application asked for.
inline Cursor shown_cursor(Cursor requested, bool over_link) {
    if (requested == Cursor::None) return Cursor::None;
    return over_link ? Cursor::Pointer : requested;
}

class Cursors {
public:
    // The desktop's Xcursor theme and size (XCURSOR_THEME, XCURSOR_SIZE; empty when unset).
    Cursors(std::string theme, std::string size);
    ~Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    // The cursor for a CSS cursor keyword; `None` has none (the caller hides the cursor).
    SDL_Cursor* get(Cursor cursor);

private:
    std::array<SDL_Cursor*, 9> cursors_{};
    std::string theme_;
    int size_ = 24;
};

}  // namespace orvane
