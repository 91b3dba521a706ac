// The window library's events, key and button codes mapped to the input record's names.
#include "orvane/window/sdl_events.h"

#include <SDL2/SDL_mouse.h>

#include <string>

namespace orvane {

namespace {

std::optional<std::string_view> web_name(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LALT:
        case SDLK_RALT: return "Alt";
        case SDLK_LCTRL:
        case SDLK_RCTRL: return "Control";
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return "Shift";
        case SDLK_LGUI:
        case SDLK_RGUI: return "Meta";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_RETURN2: return "Enter";
        case SDLK_TAB: return "Tab";
        case SDLK_SPACE: return " ";
        case SDLK_DOWN: return "ArrowDown";
        case SDLK_LEFT: return "ArrowLeft";
        case SDLK_RIGHT: return "ArrowRight";
        case SDLK_UP: return "ArrowUp";
        case SDLK_END: return "End";
        case SDLK_HOME: return "Home";
        case SDLK_PAGEDOWN: return "PageDown";
        case SDLK_PAGEUP: return "PageUp";
        case SDLK_BACKSPACE: return "Backspace";
        case SDLK_DELETE: return "Delete";
        case SDLK_ESCAPE: return "Escape";
        case SDLK_F1: return "F1";
        case SDLK_F2: return "F2";
        case SDLK_F3: return "F3";
        case SDLK_F4: return "F4";
        case SDLK_F5: return "F5";
        case SDLK_F6: return "F6";
        case SDLK_F7: return "F7";
        case SDLK_F8: return "F8";
        case SDLK_F9: return "F9";
        case SDLK_F10: return "F10";
        case SDLK_F11: return "F11";
        case SDLK_F12: return "F12";
        default: return std::nullopt;
    }
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

Key key_from_sdl(SDL_Keycode sym, bool shift) {
    if (auto name = web_name(sym)) return named_key(*name);
    // Printable keys carry their Unicode code point; scancode-derived keys have the mask bit set.
    if ((sym & SDLK_SCANCODE_MASK) == 0 && sym >= 32 && sym != 127 && sym < 0x110000) {
        char32_t c = static_cast<char32_t>(sym);
        if (shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
        return character_key(utf8(c));
    }
    Key other;
    other.kind = KeyKind::Other;
    other.value = std::to_string(sym);
    return other;
}

std::optional<PointerButton> button_from_sdl(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return PointerButton::Left;
        case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
        case SDL_BUTTON_RIGHT: return PointerButton::Right;
        case SDL_BUTTON_X1: return PointerButton::Back;
        case SDL_BUTTON_X2: return PointerButton::Forward;
        default: return std::nullopt;
    }
}

void wheel_from_sdl(Input& input, const SDL_MouseWheelEvent& event) {
    // SDL: +x scrolls right, +y scrolls up (away from the user). `wheel_lines` takes the window
    // system's sense, where positive moves the content right and down, i.e. scrolls left and up.
    // A flipped event already carries the desktop's natural-scrolling inversion; like a browser's
    // deltas, the record keeps the direction the user's setting chose, so it is not undone here.
    wheel_lines(input, -event.preciseX, event.preciseY);
}

namespace {

// On the screen, not in the window: a window moved under a resting pointer reports the pointer at
// a new place in the window. (The window library's global pointer state is not kept current for
// every kind of input, so the place is worked out from the window's.)
bool pointer_travelled(const EventWindow& window, int x, int y, PointerSeen& seen) {
    const std::array<int, 2> at{window.position[0] + x, window.position[1] + y};
    const bool travelled = seen && *seen != at;
    seen = at;
    return travelled;
}

}  // namespace

bool translate_event(const SDL_Event& event, const EventWindow& window, Input& input, PointerSeen& pointer_seen) {
    const float per_logical = window.units_per_logical;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool pressed = event.type == SDL_KEYDOWN;
            const uint16_t mods = window.modifiers;
            orvane::key(input, key_from_sdl(event.key.keysym.sym, (mods & KMOD_SHIFT) != 0),
                        pressed ? window.key_text : std::string_view{}, pressed, event.key.repeat != 0);
            modifiers(input, (mods & KMOD_ALT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_SHIFT) != 0,
                      (mods & KMOD_GUI) != 0);
            return pressed;
        }
        case SDL_TEXTINPUT: text_input(input, event.text.text); return false;
        // SDL reports pointer positions in window units: logical pixels on Wayland, pixels on X11.
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;  // touches arrive as touches
            pointer_move(input, static_cast<float>(event.motion.x) / per_logical,
                         static_cast<float>(event.motion.y) / per_logical, window.now);
            return pointer_travelled(window, event.motion.x, event.motion.y, pointer_seen);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) return event.type == SDL_MOUSEBUTTONDOWN;
            if (auto b = button_from_sdl(event.button.button)) {
                button(input, *b, event.type == SDL_MOUSEBUTTONDOWN, window.now);
            }
            return event.type == SDL_MOUSEBUTTONDOWN;
        case SDL_MOUSEWHEEL: wheel_from_sdl(input, event.wheel); return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Started
                                     : event.type == SDL_FINGERUP ? TouchPhase::Ended
                                                                  : TouchPhase::Moved;
            touch(input, static_cast<uint64_t>(event.tfinger.fingerId), phase,
                  event.tfinger.x * static_cast<float>(window.size[0]) / per_logical,
                  event.tfinger.y * static_cast<float>(window.size[1]) / per_logical, window.now);
            return event.type != SDL_FINGERUP;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: focus(input, true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: focus(input, false); break;
                case SDL_WINDOWEVENT_LEAVE: pointer_leave(input, window.now); break;
                default: break;
            }
            return false;
        case SDL_DROPBEGIN: hover_file(input, true); return false;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) drop_file(input, event.drop.file);
            return false;
        case SDL_DROPCOMPLETE: hover_file(input, false); return false;
        default: return false;
    }
}

}  // namespace orvane
