// The window library's keys and buttons in the input record's vocabulary.
#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>

#include "orvane/window/sdl_events.h"

namespace orvane {
namespace {

// The whole table of named keys, then printable keys and keys without a name. A key mapped to a
// neighbour's name (PageDown to "PageUp", Left to "ArrowRight") would step the scenes the wrong way.
TEST(SdlEvents, KeysInWebVocabulary) {
    struct Case {
        SDL_Keycode sym;
        bool shift;
        std::optional<std::string_view> name;
    } cases[] = {
        // Modifiers, both sides.
        {SDLK_LALT, false, "Alt"},
        {SDLK_RALT, false, "Alt"},
        {SDLK_LCTRL, false, "Control"},
        {SDLK_RCTRL, false, "Control"},
        {SDLK_LSHIFT, true, "Shift"},
        {SDLK_RSHIFT, true, "Shift"},
        {SDLK_LGUI, false, "Meta"},
        {SDLK_RGUI, false, "Meta"},
        // Editing and whitespace.
        {SDLK_RETURN, false, "Enter"},
        {SDLK_KP_ENTER, false, "Enter"},
        {SDLK_RETURN2, false, "Enter"},
        {SDLK_TAB, false, "Tab"},
        {SDLK_SPACE, false, " "},
        {SDLK_BACKSPACE, false, "Backspace"},
        {SDLK_DELETE, false, "Delete"},
        {SDLK_ESCAPE, false, "Escape"},
        // Navigation: what moves through the scenes.
        {SDLK_UP, false, "ArrowUp"},
        {SDLK_DOWN, false, "ArrowDown"},
        {SDLK_LEFT, false, "ArrowLeft"},
        {SDLK_RIGHT, false, "ArrowRight"},
        {SDLK_PAGEUP, false, "PageUp"},
        {SDLK_PAGEDOWN, false, "PageDown"},
        {SDLK_HOME, false, "Home"},
        {SDLK_END, false, "End"},
        // Function keys: F1 to F12 are named, F13 on are not.
        {SDLK_F1, false, "F1"},
        {SDLK_F2, false, "F2"},
        {SDLK_F3, false, "F3"},
        {SDLK_F4, false, "F4"},
        {SDLK_F5, false, "F5"},
        {SDLK_F6, false, "F6"},
        {SDLK_F7, false, "F7"},
        {SDLK_F8, false, "F8"},
        {SDLK_F9, false, "F9"},
        {SDLK_F10, false, "F10"},
        {SDLK_F11, false, "F11"},
        {SDLK_F12, false, "F12"},
        {SDLK_F13, false, std::nullopt},
        // Printable keys by their character, upper case with Shift.
        {SDLK_a, false, "a"},
        {SDLK_a, true, "A"},
        {SDLK_f, false, "f"},
        {SDLK_z, true, "Z"},
        {SDLK_1, false, "1"},
        {SDLK_1, true, "1"},
        {0xE9, false, "\xC3\xA9"},  // é on layouts that have it
        {SDLK_CAPSLOCK, false, std::nullopt},
        {SDLK_KP_8, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_name(key_from_sdl(c.sym, c.shift)), c.name) << "SDL key " << c.sym;
    }
    // Keys without names still compare equal to themselves.
    EXPECT_TRUE(same_key(key_from_sdl(SDLK_CAPSLOCK, false), key_from_sdl(SDLK_CAPSLOCK, false)));
    EXPECT_FALSE(same_key(key_from_sdl(SDLK_CAPSLOCK, false), key_from_sdl(SDLK_F13, false)));
}

TEST(SdlEvents, Buttons) {
    EXPECT_EQ(button_from_sdl(SDL_BUTTON_LEFT), PointerButton::Left);
    EXPECT_EQ(button_from_sdl(SDL_BUTTON_RIGHT), PointerButton::Right);
    EXPECT_EQ(button_from_sdl(SDL_BUTTON_MIDDLE), PointerButton::Middle);
    EXPECT_EQ(button_from_sdl(SDL_BUTTON_X1), PointerButton::Back);
    EXPECT_EQ(button_from_sdl(SDL_BUTTON_X2), PointerButton::Forward);
    EXPECT_EQ(button_from_sdl(9), std::nullopt);
}

// SDL: x positive to the right, y positive away from the user; a flipped event already carries the
// desktop's natural-scrolling inversion. The record: the web's deltas, +x scrolls right, +y down.
TEST(SdlEvents, WheelInWebDirections) {
    struct Case {
        const char* what;
        float x, y;
        uint32_t direction;
        std::array<float, 2> delta;
    } cases[] = {
        {"right", 1, 0, SDL_MOUSEWHEEL_NORMAL, {100, 0}},
        {"half a notch left", -0.5f, 0, SDL_MOUSEWHEEL_NORMAL, {-50, 0}},
        {"away from the user", 0, 1, SDL_MOUSEWHEEL_NORMAL, {0, -100}},
        {"toward the user", 0, -1, SDL_MOUSEWHEEL_NORMAL, {0, 100}},
        {"flipped, right", 1, 0, SDL_MOUSEWHEEL_FLIPPED, {100, 0}},
        {"flipped, left", -1, 0, SDL_MOUSEWHEEL_FLIPPED, {-100, 0}},
        {"flipped, away", 0, 1, SDL_MOUSEWHEEL_FLIPPED, {0, -100}},
        {"flipped, toward", 0, -1, SDL_MOUSEWHEEL_FLIPPED, {0, 100}},
    };
    for (const Case& c : cases) {
        SDL_MouseWheelEvent event{};
        event.type = SDL_MOUSEWHEEL;
        event.x = static_cast<Sint32>(c.x);
        event.y = static_cast<Sint32>(c.y);
        event.preciseX = c.x;
        event.preciseY = c.y;
        event.direction = c.direction;
        Input input;
        wheel_from_sdl(input, event);
        EXPECT_EQ(input.wheel_delta, c.delta) << c.what;
        EXPECT_EQ(input.wheel_events, 1u) << c.what;
        EXPECT_FALSE(input.wheel_in_pixels) << c.what;
    }
}

}  // namespace
}  // namespace orvane
