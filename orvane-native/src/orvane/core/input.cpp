// Folding of key, pointer, wheel, touch, focus and drop events into the `Input` record.
// Pure bookkeeping: no window library, no clock; every time stamp comes from the caller.
#include "orvane/core/input.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Only these web names count as names for a Named key. Any other Named value has no name, and
// same_key then falls back to plain equality. " " is the space key.
constexpr std::string_view kNamedKeys[] = {
    "Alt",     "Control", "Shift", "Meta",     "Enter",  "Tab",       " ",      "ArrowDown", "ArrowLeft", "ArrowRight",
    "ArrowUp", "End",     "Home",  "PageDown", "PageUp", "Backspace", "Delete", "Escape",    "F1",        "F2",
    "F3",      "F4",      "F5",    "F6",       "F7",     "F8",        "F9",     "F10",       "F11",       "F12",
};

// Lowers only A–Z. Bytes of other characters are left as they are, so the case folding is
// ASCII-only.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The four-iterator form returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Decodes one code point at text[i] and advances i. Malformed bytes decode as U+FFFD, which is not a
// control character; text from the window system is well-formed anyway.
uint32_t next_code_point(std::string_view text, size_t& i) {
    // Example: "é" is 0xC3 0xA9. The lead gives 0x03 with one continuation, and (0x03 << 6) | 0x29
    // = 0xE9. A stray continuation byte or a lead of 0xF8 and above consumes one byte and yields
    // U+FFFD.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    size_t length = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, code = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (size_t k = 0; k < length; ++k) {
        // A cut-short sequence stops before the offending byte without consuming it, so that byte
        // is decoded next as its own code point.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return code;
}

// C0 controls, DEL and the C1 range (U+0080..U+009F, two bytes in UTF-8).
bool has_control_character(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const uint32_t code = next_code_point(text, i);
        // For example, tab (9), carriage return (13) and U+0085 (bytes 0xC2 0x85) all reject the
        // whole text.
        if (code < 32 || (code >= 127 && code <= 159)) return true;
    }
    return false;
}

float distance(std::array<float, 2> a, std::array<float, 2> b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Every event appended here also advances last_event_time, which pointer_leave deliberately
// bypasses.
void append_event(Input& input, double time, std::array<float, 2> at, PointerKind kind, PointerButton button,
                  uint8_t source) {
    input.pointer_events.push_back(
        {.time = time, .x = at[0], .y = at[1], .kind = kind, .button = button, .source = source});
    input.last_event_time = time;
}

// A pointer that vanished mid-press (touch cancelled, focus lost): buttons up, no click.
void cancel_press(Input& input, double time) {
    // With nothing pressed this is a no-op, so repeated cancels or focus losses add no Cancel
    // event.
    if (input.buttons == 0 && !input.left_down) return;
    input.buttons = 0;
    input.left_down = false;
    // A cancel still reports a release, but clicked stays false and press_pending is cleared, so a
    // later Up cannot become a click.
    input.left_released = true;
    input.press_pending = false;
    append_event(input, time, input.pointer_position, PointerKind::Cancel, PointerButton::Back, input.pointer_source);
}

void touch_pointer_move(Input& input, float x, float y, double time) {
    input.pointer_position = {x, y};
    input.pointer_inside = true;
    input.pointer_source = kPointerSourceTouch;
    append_event(input, time, input.pointer_position, PointerKind::Move, PointerButton::Back, kPointerSourceTouch);
}

}  // namespace

// ---- keys ------------------------------------------------------------------------------------------

Key named_key(std::string_view web_name) { return Key{.kind = KeyKind::Named, .value = std::string(web_name)}; }

Key character_key(std::string_view text) { return Key{.kind = KeyKind::Character, .value = std::string(text)}; }

std::optional<std::string_view> key_name(const Key& key) {
    switch (key.kind) {
        case KeyKind::Character: return std::string_view(key.value);
        case KeyKind::Named:
            if (std::find(std::begin(kNamedKeys), std::end(kNamedKeys), key.value) != std::end(kNamedKeys)) {
                return std::string_view(key.value);
            }
            return std::nullopt;
        case KeyKind::Other: return std::nullopt;
    }
    return std::nullopt;
}

// Keys with known names match case-insensitively, so "a" and "A", or two Named "Escape" keys, are
// the same key. Unnamed keys need full Key equality.
bool same_key(const Key& a, const Key& b) {
    const auto name_a = key_name(a);
    const auto name_b = key_name(b);
    if (name_a && name_b) return equals_ignoring_ascii_case(*name_a, *name_b);
    return a == b;
}

// One bit per button, so `buttons` holds several at once. For example, Left plus Middle is 5.
uint8_t button_mask(PointerButton button) {
    switch (button) {
        case PointerButton::Left: return 1;
        case PointerButton::Right: return 2;
        case PointerButton::Middle: return 4;
        case PointerButton::Back: return 8;
        case PointerButton::Forward: return 16;
    }
    return 0;
}

// ---- operations ------------------------------------------------------------------------------------

void key(Input& input, const Key& key, std::string_view text, bool pressed, bool repeat) {
    // Text is kept for repeats too. Text with a control character, such as "\r" from Enter, is
    // dropped whole, but the key event is still recorded.
    if (pressed && !text.empty() && !has_control_character(text)) input.text.append(text);
    // Repeats touch neither held_keys nor user_gesture.
    if (pressed && repeat) {
        input.repeated_keys.push_back({.key = key, .text = std::string(text), .repeat = true});
        return;
    }
    if (pressed) {
        input.user_gesture = true;
        const bool held =
            std::any_of(input.held_keys.begin(), input.held_keys.end(), [&](const Key& k) { return same_key(k, key); });
        // A second press without a release adds no second held entry.
        if (!held) input.held_keys.push_back(key);
        input.pressed_keys.push_back({.key = key, .text = std::string(text), .repeat = false});
        return;
    }
    // Removes every held match. Because matching ignores case, releasing "A" also clears a held
    // "a".
    std::erase_if(input.held_keys, [&](const Key& k) { return same_key(k, key); });
    input.released_keys.push_back({.key = key, .text = std::string(text), .repeat = repeat});
}

void text_input(Input& input, std::string_view text) {
    if (!text.empty() && !has_control_character(text)) input.text.append(text);
}

void modifiers(Input& input, bool alt, bool control, bool shift, bool super) {
    input.alt = alt;
    input.control = control;
    input.shift = shift;
    input.super = super;
}

void pointer_move(Input& input, float x, float y, double time) {
    input.pointer_position = {x, y};
    input.pointer_inside = true;
    input.pointer_source = kPointerSourceMouse;
    append_event(input, time, input.pointer_position, PointerKind::Move, PointerButton::Back, kPointerSourceMouse);
}

void pointer_leave(Input& input, double time) {
    input.pointer_inside = false;
    // The window's leave is not pointer activity: last_event_time stays.
    input.pointer_events.push_back({.time = time,
                                    .x = input.pointer_position[0],
                                    .y = input.pointer_position[1],
                                    .kind = PointerKind::Leave,
                                    .button = PointerButton::Back,
                                    .source = input.pointer_source});
}

void button(Input& input, PointerButton button, bool pressed, double time) {
    const auto at = input.pointer_position;
    if (pressed) {
        // Any button press counts as a user gesture, but only Left tracks the press, its position
        // and the click.
        input.buttons |= button_mask(button);
        append_event(input, time, at, PointerKind::Down, button, kPointerSourceMouse);
        input.user_gesture = true;
        if (button == PointerButton::Left) {
            input.left_down = true;
            input.left_pressed = true;
            input.press_pending = true;
            input.press_position = at;
        }
        return;
    }
    // Clearing a bit that was never set is harmless, so an unmatched release still records an Up
    // event.
    input.buttons &= static_cast<uint8_t>(~button_mask(button));
    append_event(input, time, at, PointerKind::Up, button, kPointerSourceMouse);
    if (button == PointerButton::Left) {
        input.left_down = false;
        input.left_released = true;
        // A click needs a pending Left press and a release within kClickSlop of the press point.
        // For example, a press at (10,10) and a release at (13,14) are 5 apart.
        input.clicked = input.press_pending && distance(at, input.press_position) <= kClickSlop;
        input.press_pending = false;
    }
}

void wheel_lines(Input& input, float dx, float dy) {
    // A line is 100 logical pixels. The window system's positive deltas move the content right and
    // down (scrolling left and up); the web's scroll right and down.
    input.wheel_events += 1;
    input.wheel_in_pixels = false;
    // One line down (dy = 1) subtracts 100 from wheel_delta[1]. Deltas add up over the frame.
    // wheel_in_pixels reflects only the last event, so a frame mixing units sums both kinds into
    // one delta.
    input.wheel_delta[0] += -100.0f * dx;
    input.wheel_delta[1] += -100.0f * dy;
}

void wheel_pixels(Input& input, float dx, float dy) {
    input.wheel_events += 1;
    input.wheel_in_pixels = true;
    // Pixel deltas get the same sign flip without scaling.
    input.wheel_delta[0] -= dx;
    input.wheel_delta[1] -= dy;
}

void touch(Input& input, uint64_t id, TouchPhase phase, float x, float y, double time) {
    switch (phase) {
        case TouchPhase::Started: input.touches.push_back({.id = id, .time = time, .x = x, .y = y}); break;
        case TouchPhase::Moved: {
            auto it =
                std::find_if(input.touches.begin(), input.touches.end(), [&](const Touch& t) { return t.id == id; });
            // A move for an id not in the list changes nothing here.
            if (it != input.touches.end()) *it = {.id = id, .time = time, .x = x, .y = y};
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Cancelled: std::erase_if(input.touches, [&](const Touch& t) { return t.id == id; }); break;
    }

    // Further fingers are listed but never drive the pointer.
    if (input.primary_touch && *input.primary_touch != id) return;

    const auto left = PointerButton::Left;
    switch (phase) {
        // Only a start with no primary touch reaches this point, so the first finger down becomes
        // the pointer.
        case TouchPhase::Started:
            input.primary_touch = id;
            // Moving first means the Down event is recorded at the finger's position, with touch
            // as the source.
            touch_pointer_move(input, x, y, time);
            input.buttons |= button_mask(left);
            append_event(input, time, {x, y}, PointerKind::Down, left, kPointerSourceTouch);
            input.user_gesture = true;
            input.left_down = true;
            input.left_pressed = true;
            input.press_pending = true;
            input.press_position = {x, y};
            break;
        case TouchPhase::Moved: touch_pointer_move(input, x, y, time); break;
        case TouchPhase::Ended:
            // The primary is cleared first. Fingers already down never take over; only a finger
            // that starts later can.
            input.primary_touch.reset();
            touch_pointer_move(input, x, y, time);
            input.buttons &= static_cast<uint8_t>(~button_mask(left));
            append_event(input, time, {x, y}, PointerKind::Up, left, kPointerSourceTouch);
            input.left_down = false;
            input.left_released = true;
            // pointer_position was just set to the lift point, so the slop is measured from press
            // to lift.
            input.clicked = input.press_pending && distance(input.pointer_position, input.press_position) <= kClickSlop;
            input.press_pending = false;
            // After the lift the touch pointer leaves, because a finger cannot hover.
            input.pointer_inside = false;
            append_event(input, time, input.pointer_position, PointerKind::Leave, PointerButton::Back,
                         kPointerSourceTouch);
            break;
        case TouchPhase::Cancelled:
            input.primary_touch.reset();
            // The cancel is recorded at the last known touch position, not at this event's x and
            // y.
            cancel_press(input, time);
            input.pointer_inside = false;
            append_event(input, time, input.pointer_position, PointerKind::Leave, PointerButton::Back,
                         input.pointer_source);
            break;
    }
}

// Gaining focus only sets the flag. Losing it drops every held key, touch, modifier and press, so
// none stays down while no release events arrive.
void focus(Input& input, bool focused) {
    input.focused = focused;
    if (focused) return;
    input.focus_lost = true;
    input.held_keys.clear();
    input.primary_touch.reset();
    input.touches.clear();
    modifiers(input, false, false, false, false);
    // Focus changes carry no time stamp of their own; the cancel is dated with the last pointer event.
    cancel_press(input, input.last_event_time);
}

// The drop is placed at the current pointer position and ends any file hover.
void drop_file(Input& input, std::string_view path) {
    input.hovering_file = false;
    input.user_gesture = true;
    input.dropped_files.push_back(
        {.path = std::string(path), .x = input.pointer_position[0], .y = input.pointer_position[1]});
}

void hover_file(Input& input, bool hovering) { input.hovering_file = hovering; }

// Clears only per-frame records. Held keys, buttons, left_down, press_pending, positions, touches,
// modifiers, focus and hovering_file carry on. It must run after a frame has read the Input and
// before the next batch of events is folded in.
void end_frame(Input& input) {
    input.pressed_keys.clear();
    input.released_keys.clear();
    input.repeated_keys.clear();
    input.text.clear();
    input.pointer_events.clear();
    input.dropped_files.clear();
    input.left_pressed = false;
    input.left_released = false;
    input.clicked = false;
    input.wheel_events = 0;
    input.wheel_delta = {0.0f, 0.0f};
    input.wheel_in_pixels = false;
    input.focus_lost = false;
    input.user_gesture = false;
}

}  // namespace orvane
