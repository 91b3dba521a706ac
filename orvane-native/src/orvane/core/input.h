// The `Input` record: what the user did since the previous frame, in web vocabulary (key names, pointer
// events, button masks, wheel deltas in logical pixels). Hosts feed it through the operations below;
// readers use the fields directly. It does not talk to the window library: keys arrive already named.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// ---- keys ------------------------------------------------------------------------------------------
enum class KeyKind : uint8_t {
    Named,      // value: the web key name ("Shift", "ArrowUp", " ", "CapsLock", ...)
    Character,  // value: the text the key produces
    Other,      // value: whatever identifies the key to the host (scan codes, dead keys, ...)
};

struct Key {
    KeyKind kind = KeyKind::Other;
    std::string value;

    bool operator==(const Key&) const = default;
};

Key named_key(std::string_view web_name);
Key character_key(std::string_view text);

// Character keys are named by their text; named keys only when they are among the keys the program
// knows (modifiers, Enter, Tab, Space, arrows, Home/End, paging, Backspace, Delete, Escape, F1..F12).
std::optional<std::string_view> key_name(const Key& key);

// Named keys match by name ignoring ASCII case (so "A" releases a held "a"); unnamed ones structurally.
bool same_key(const Key& a, const Key& b);

struct KeyEvent {
    Key key;
    std::string text;  // empty when the event carries none
    bool repeat = false;
};

// ---- pointer ---------------------------------------------------------------------------------------
enum class PointerKind : uint8_t { Cancel = 0, Down = 1, Leave = 2, Move = 3, Up = 4 };
enum class PointerButton : uint8_t { Back = 0, Forward = 1, Left = 2, Middle = 3, Right = 4 };

inline constexpr uint8_t kPointerSourceMouse = 0;
inline constexpr uint8_t kPointerSourceTouch = 1;

struct PointerEvent {
    double time = 0.0;
    float x = 0.0f;
    float y = 0.0f;
    PointerKind kind = PointerKind::Move;
    PointerButton button = PointerButton::Back;  // meaningful for Down and Up only
    uint8_t source = kPointerSourceMouse;
};
static_assert(sizeof(PointerEvent) == 24, "pointer events are kept in a dense per-frame list");

// The web MouseEvent.buttons bit of a button: Left 1, Right 2, Middle 4, Back 8, Forward 16.
uint8_t button_mask(PointerButton button);

struct DroppedFile {
    std::string path;
    float x = 0.0f;
    float y = 0.0f;
};

struct Touch {
    uint64_t id = 0;
    double time = 0.0;
    float x = 0.0f;
    float y = 0.0f;
};

enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };

// A press and release at most this far apart (logical pixels) is a click.
inline constexpr float kClickSlop = 6.0f;

// ---- the record ------------------------------------------------------------------------------------
// Fields marked per-frame are cleared by end_frame after each update; the rest persist.
struct Input {
    std::vector<Key> held_keys;                // no duplicates
    std::vector<KeyEvent> pressed_keys;        // per-frame, non-repeat presses
    std::vector<KeyEvent> released_keys;       // per-frame
    std::vector<KeyEvent> repeated_keys;       // per-frame, auto-repeat presses
    std::string text;                          // per-frame
    std::vector<PointerEvent> pointer_events;  // per-frame, in arrival order
    std::vector<DroppedFile> dropped_files;    // per-frame

    std::array<float, 2> pointer_position = {0.0f, 0.0f};
    bool pointer_inside = false;
    uint8_t pointer_source = kPointerSourceMouse;  // of the last pointer activity
    uint8_t buttons = 0;                           // button_mask bits
    bool left_down = false;
    bool left_pressed = false;   // per-frame
    bool left_released = false;  // per-frame
    bool clicked = false;        // per-frame
    std::array<float, 2> press_position = {0.0f, 0.0f};
    bool press_pending = false;  // a click may still complete

    uint32_t wheel_events = 0;                        // per-frame
    std::array<float, 2> wheel_delta = {0.0f, 0.0f};  // per-frame, logical pixels, +y scrolls down
    bool wheel_in_pixels = false;                     // per-frame

    double last_event_time = 0.0;
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool super = false;
    bool focused = true;
    bool focus_lost = false;  // per-frame
    bool hovering_file = false;
    bool user_gesture = false;  // per-frame: key press, button press or file drop

    std::optional<uint64_t> primary_touch;  // the touch that drives the pointer
    std::vector<Touch> touches;
};

// ---- operations the host calls ---------------------------------------------------------------------
// Times are seconds on the host clock, positions logical pixels. Call them qualified (orvane::key)
// where a local of the same name is in scope.
void key(Input& input, const Key& key, std::string_view text, bool pressed, bool repeat);
// Text that arrives without a key event (an input method's commit): the same control-character rule.
void text_input(Input& input, std::string_view text);
void modifiers(Input& input, bool alt, bool control, bool shift, bool super);
void pointer_move(Input& input, float x, float y, double time);
void pointer_leave(Input& input, double time);
void button(Input& input, PointerButton button, bool pressed, double time);
void wheel_lines(Input& input, float dx, float dy);
void wheel_pixels(Input& input, float dx, float dy);
void touch(Input& input, uint64_t id, TouchPhase phase, float x, float y, double time);
void focus(Input& input, bool focused);
void drop_file(Input& input, std::string_view path);
void hover_file(Input& input, bool hovering);
// Clears every per-frame field, keeping the lists' capacity.
void end_frame(Input& input);

}  // namespace orvane
