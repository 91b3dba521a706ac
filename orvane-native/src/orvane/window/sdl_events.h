// Translation of the window library's keys and buttons into the input record's web vocabulary.
// Pure functions, so they can be tested without a window.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <optional>

#include "orvane/core/input.h"

namespace orvane {

// The web key for an SDL key: named keys by their web names, printable keys by their character
// (upper case while Shift is held), everything else a key with no name.
Key key_from_sdl(SDL_Keycode sym, bool shift);

// SDL's button numbers onto pointer buttons; other buttons have none.
std::optional<PointerButton> button_from_sdl(uint8_t sdl_button);

// Folds an SDL wheel event into the record as line deltas.
void wheel_from_sdl(Input& input, const SDL_MouseWheelEvent& event);

}  // namespace orvane
