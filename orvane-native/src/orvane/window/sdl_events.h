// Translation of the window library's events, keys and buttons into the input record's web
// vocabulary. Pure functions, so they can be tested without a window: what they need of the window
// comes in as plain values.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keycode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/core/input.h"

namespace orvane {

// The web key for an SDL key: named keys by their web names, printable keys by their character
// (upper case while Shift is held), everything else a key with no name.
Key key_from_sdl(SDL_Keycode sym, bool shift);

// SDL's button numbers onto pointer buttons; other buttons have none.
std::optional<PointerButton> button_from_sdl(uint8_t sdl_button);

// Folds an SDL wheel event into the record as line deltas.
void wheel_from_sdl(Input& input, const SDL_MouseWheelEvent& event);

// The window as an event is read against it, in the window library's units (pixels under X11,
// logical pixels on Wayland).
struct EventWindow {
    float units_per_logical = 1;              // window units per logical pixel
    std::array<int, 2> size{0, 0};            // touches arrive as fractions of it
    std::array<int, 2> position{0, 0};        // on the screen
    uint16_t modifiers = 0;                   // SDL_Keymod when the event is read
    std::string_view key_text;                // the text a key press produced (the next text event)
    double now = 0;                           // seconds on the host clock
};

// Where the pointer was last seen on the screen, kept by the host between events.
using PointerSeen = std::optional<std::array<int, 2>>;

// Folds one input event (keys, text, pointer, wheel, touch, focus and drops) into the record and
// says whether a person acted: pressed, typed, scrolled, touched, or moved the pointer on the
// screen (the motion reported when the window appears or moves under a resting pointer moved
// nothing). Events of other kinds change nothing.
bool translate_event(const SDL_Event& event, const EventWindow& window, Input& input, PointerSeen& pointer_seen);

}  // namespace orvane
