// The window library's events, keys and buttons in the input record's vocabulary.
#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

#include <functional>
#include <string>

#include "orvane/window/sdl_events.h"

namespace orvane {
namespace {

// The whole table of named keys, then printable keys and keys without a name. A key mapped to a
// neighbour's name (PageDown to "PageUp", Left to "ArrowRight") would step the scenes the wrong way.
TEST(SdlEvents, KeysInWebVocabulary) {
    // Each row gives an SDL keycode, whether Shift is held, and the name `key_name` must return;
    // `std::nullopt` means the key has no name, as for F13, Caps Lock and keypad 8.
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
    // The keycode is streamed into the failure message so that a failing row shows which key it
    // was.
    for (const Case& c : cases) {
        EXPECT_EQ(key_name(key_from_sdl(c.sym, c.shift)), c.name) << "SDL key " << c.sym;
    }
    // Keys without names still compare equal to themselves.
    EXPECT_TRUE(same_key(key_from_sdl(SDLK_CAPSLOCK, false), key_from_sdl(SDLK_CAPSLOCK, false)));
    // Caps Lock and F13 both have no name, so `same_key` has to tell keys apart by more than their
    // names.
    EXPECT_FALSE(same_key(key_from_sdl(SDLK_CAPSLOCK, false), key_from_sdl(SDLK_F13, false)));
}

// The two side buttons, X1 and X2, become Back and Forward. A button number outside these five,
// such as 9, gives `std::nullopt`.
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
    // The x and y fields are notches as SDL reports them, with SDL's signs. `delta` is the pair
    // the record must hold afterwards.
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
        // The event is zero-initialised, so every field the loop does not set is 0.
        SDL_MouseWheelEvent event{};
        event.type = SDL_MOUSEWHEEL;
        // The integer fields truncate, so -0.5 becomes 0 here while `preciseX` keeps -0.5. The
        // expected -50 (-0.5 × 100) shows that the delta follows the precise value.
        event.x = static_cast<Sint32>(c.x);
        event.y = static_cast<Sint32>(c.y);
        event.preciseX = c.x;
        event.preciseY = c.y;
        // The flipped rows expect the same deltas as the normal rows, so the direction field
        // leaves the sign as SDL gave it.
        event.direction = c.direction;
        Input input;
        // A fresh `Input` for each row means the counts and deltas come from this one event alone.
        wheel_from_sdl(input, event);
        // One notch is 100 and y changes sign. For example, 1 notch away from the user gives y =
        // -100, and 1 notch to the right gives x = +100.
        EXPECT_EQ(input.wheel_delta, c.delta) << c.what;
        EXPECT_EQ(input.wheel_events, 1u) << c.what;
        EXPECT_FALSE(input.wheel_in_pixels) << c.what;
    }
}

// Only the type, the key and the repeat flag are set. Shift and the typed text come from the
// `EventWindow` a case passes, not from the event's own modifier field.
SDL_Event key_event(uint32_t type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = sym;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// A `which` of 0 stands for a real mouse. Passing `SDL_TOUCH_MOUSEID` marks the motion as one SDL
// emulated from a touch.
SDL_Event motion(int x, int y, uint32_t which = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.which = which;
    return event;
}

SDL_Event press(uint32_t type, uint8_t sdl_button, uint32_t which = 0) {
    SDL_Event event{};
    event.type = type;
    event.button.button = sdl_button;
    event.button.which = which;
    return event;
}

// The finger id is fixed at 7. x and y are fractions of the window, from 0 to 1.
SDL_Event finger(uint32_t type, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = 7;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

SDL_Event window_event(uint8_t what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

// Each event against a window, from a record with the pointer seen at the window's top left corner
// on the screen: what lands in the record, and whether a person acted. X11 windows count in pixels
// (1.5 of them per logical pixel here), Wayland ones in logical pixels.
TEST(SdlEvents, EventsIntoTheRecord) {
    // The X11 window has 1.5 units per logical pixel, a 960×600 size and a top-left corner at
    // screen (100, 50), which is where each case's `seen` puts the pointer.
    const EventWindow x11{.units_per_logical = 1.5f, .size = {960, 600}, .position = {100, 50}, .now = 2.0};
    const EventWindow wayland{.units_per_logical = 1.0f, .size = {800, 500}, .position = {0, 0}, .now = 3.0};
    // Shift and the typed text "A" reach `translate_event` through the window, not through the key
    // event.
    EventWindow shifted = x11;
    shifted.modifiers = KMOD_LSHIFT;
    shifted.key_text = "A";
    // The same X11 window, 10 units further right. A motion of (-10, 0) then lands on screen (100,
    // 50), the spot where the pointer was already seen.
    EventWindow moved = x11;
    moved.position = {110, 50};
    // The array is writable because the drop event's `file` field is a plain `char*`. It is static
    // so that the pointer stays valid for the whole test.
    static char dropped[] = "/tmp/a picture.png";
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = dropped;
    SDL_Event clipboard{};
    clipboard.type = SDL_CLIPBOARDUPDATE;

    // `acted` is what `translate_event` must return, meaning whether a person did something.
    // `check` inspects the `Input` the event filled.
    struct Case {
        const char* what;
        SDL_Event event;
        EventWindow window;
        bool acted;
        std::function<void(const Input&)> check;
    } cases[] = {
        {"a shifted key press carries its text", key_event(SDL_KEYDOWN, SDLK_a), shifted, true,
         [](const Input& input) {
             // The name is "A" rather than "a" because the window reports Shift as held.
             ASSERT_EQ(input.pressed_keys.size(), 1u);
             EXPECT_EQ(key_name(input.pressed_keys[0].key), "A");
             EXPECT_EQ(input.text, "A");
             EXPECT_TRUE(input.shift);
         }},
        {"a release is no act", key_event(SDL_KEYUP, SDLK_a), x11, false,
         [](const Input& input) {
             // The release is still recorded as a released key even though it does not count as an
             // act.
             EXPECT_EQ(input.released_keys.size(), 1u);
             EXPECT_TRUE(input.text.empty());
         }},
        {"an X11 motion in pixels, somewhere else on the screen", motion(150, 300), x11, true,
         [](const Input& input) { EXPECT_EQ(input.pointer_position, (std::array<float, 2>{100, 200})); }},
        {"a motion where the pointer rests, the window moved under it", motion(-10, 0), moved, false,
         [](const Input& input) { EXPECT_EQ(input.pointer_position, (std::array<float, 2>{-10 / 1.5f, 0})); }},
        {"a touch's emulated motion", motion(150, 300, SDL_TOUCH_MOUSEID), x11, false,
         [](const Input& input) { EXPECT_TRUE(input.pointer_events.empty()); }},
        {"a Wayland press in logical pixels", press(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), wayland, true,
         [](const Input& input) {
             EXPECT_TRUE(input.left_down);
             EXPECT_EQ(input.buttons, button_mask(PointerButton::Left));
         }},
        {"a release", press(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), wayland, false,
         [](const Input& input) { EXPECT_EQ(input.pointer_events.size(), 1u); }},
        {"a touch's emulated press acts but presses nothing",
         press(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), x11, true,
         [](const Input& input) { EXPECT_FALSE(input.left_down); }},
        {"a touch, as a fraction of the window", finger(SDL_FINGERDOWN, 0.5f, 0.25f), x11, true,
         [](const Input& input) {
             ASSERT_EQ(input.touches.size(), 1u);
             // The position is given in logical pixels: 0.5 × 960 / 1.5 = 320 and 0.25 × 600 / 1.5
             // = 100.
             EXPECT_EQ(input.touches[0].x, 320.0f);
             EXPECT_EQ(input.touches[0].y, 100.0f);
         }},
        {"a touch's end", finger(SDL_FINGERUP, 0.5f, 0.25f), x11, false,
         [](const Input& input) { EXPECT_TRUE(input.touches.empty()); }},
        {"focus lost", window_event(SDL_WINDOWEVENT_FOCUS_LOST), x11, false,
         [](const Input& input) { EXPECT_FALSE(input.focused); }},
        {"the pointer leaves", window_event(SDL_WINDOWEVENT_LEAVE), x11, false,
         [](const Input& input) {
             // Leaving the window adds a Leave pointer event stamped with the window's `now`,
             // which is 2.0 for the X11 window.
             ASSERT_EQ(input.pointer_events.size(), 1u);
             EXPECT_EQ(input.pointer_events[0].kind, PointerKind::Leave);
             EXPECT_EQ(input.pointer_events[0].time, 2.0);
         }},
        {"a file dropped", drop, x11, false,
         [](const Input& input) {
             ASSERT_EQ(input.dropped_files.size(), 1u);
             EXPECT_EQ(input.dropped_files[0].path, "/tmp/a picture.png");
         }},
        {"an event of no interest", clipboard, x11, false,
         [](const Input& input) { EXPECT_TRUE(input.pointer_events.empty() && input.pressed_keys.empty()); }},
    };
    // `SCOPED_TRACE` labels every failure inside `check` with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input input;
        // A fresh `Input` and `seen` for each case keep the cases from leaking state into one
        // another. The pointer starts at the X11 window's corner.
        PointerSeen seen = std::array<int, 2>{100, 50};
        // For the X11 motion (150, 300), the screen point is (250, 350), away from (100, 50), so
        // it acts. The position it records is 150 / 1.5 and 300 / 1.5, which is (100, 200).
        EXPECT_EQ(translate_event(c.event, c.window, input, seen), c.acted);
        c.check(input);
    }

    // The wheel acts, in lines; a pointer seen for the first time did not travel.
    SDL_Event wheel{};
    // Only `preciseY` is set, so x stays at 0.
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1;
    Input input;
    // A default `PointerSeen` holds no position yet.
    PointerSeen seen;
    EXPECT_TRUE(translate_event(wheel, x11, input, seen));
    EXPECT_EQ(input.wheel_events, 1u);
    // The first motion only records where the pointer is, so it returns false even though the
    // pointer moved.
    EXPECT_FALSE(translate_event(motion(5, 5), x11, input, seen));
    // The position is stored in screen units: the window at (100, 50) plus the motion (5, 5) gives
    // (105, 55).
    EXPECT_EQ(seen, (std::array<int, 2>{105, 55}));
}

}  // namespace
}  // namespace orvane
