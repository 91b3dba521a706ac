// Links in an immediate-mode overlay: the hit regions recorded while drawing, and the rules that
// turn a frame's input into hover, press, keyboard focus and activation, plus each link's hover
// transition. Input is tested against the previous frame's regions, so a link answers one frame
// after it is first drawn. No device and no processes here: activating a URL calls the opener the
// caller passes. Widget states live as long as the record; references to them stay valid (node map).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvane/core/input.h"
#include "orvane/core/tween.h"

namespace orvane {

// A clickable area recorded this frame, in logical units with the origin at the top left.
struct HitRegion {
    uint32_t id = 0;
    float height = 0;
    float width = 0;
    float x = 0;
    float y = 0;
    uint8_t active = 1;
};

// How a hovered or focused link shows it: an underline that grows from the left and retracts to
// the right, or an alpha fade of the link's glyphs towards `hovered_alpha`.
struct LinkStyle {
    enum class Kind : uint8_t { Underline, Fade };
    Kind kind = Kind::Underline;
    float duration = 0.6f;
    float reduced_motion_duration = 0.01f;
    float hovered_alpha = 1;  // Fade only

    static LinkStyle underline(float duration, float reduced_motion_duration) {
        return {.kind = Kind::Underline, .duration = duration, .reduced_motion_duration = reduced_motion_duration};
    }
    static LinkStyle fade(float duration, float hovered_alpha, float reduced_motion_duration) {
        return {.kind = Kind::Fade,
                .duration = duration,
                .reduced_motion_duration = reduced_motion_duration,
                .hovered_alpha = hovered_alpha};
    }
};

// What the overlay remembers about one link id.
struct WidgetState {
    std::optional<std::string> url;  // activating opens it; without one the id is reported
    Tween transition;                // hover value, 0..1
    uint8_t anchor = 1;              // 1: the underline is anchored at its left end, 0: at its right
};

// Starts the desktop's opener for a URL; the overlay's default is `open_url` (overlay/opener.h).
using UrlOpener = std::function<void(const std::string& url)>;

struct Interaction {
    std::vector<HitRegion> current;     // recorded while drawing this frame
    std::vector<HitRegion> previous;    // last frame's; every test this frame uses these
    std::optional<uint32_t> hovered;    // under a mouse pointer, recomputed every frame
    std::optional<uint32_t> pressed;    // where the primary button went down, until release or cancel
    std::optional<uint32_t> focused;    // keyboard focus, kept across frames
    std::optional<uint32_t> activated;  // a numeric-id link activated this frame
    // Keys the links acted on this frame (Enter or Space on a focused link): nothing else may act
    // on them too.
    std::vector<Key> used_keys;
    std::unordered_map<uint32_t, WidgetState> widgets;
    LinkStyle link_style;
    bool focus_keys = false;  // Tab, Escape, Enter and Space act only with a focus style
    bool reduced_motion = false;
};

// Frame start: last frame's regions become the ones tested, the new list starts empty, nothing is
// activated yet. Keeps both lists' capacity.
void begin_frame(Interaction& interaction, bool reduced_motion);

// The topmost (last recorded) active region containing the point, right and bottom edges excluded.
std::optional<uint32_t> hit_test(std::span<const HitRegion> regions, float x, float y);

// Gets or creates the state of a link id; a new one starts at 0 with the style's easing and duration.
WidgetState& widget_state(Interaction& interaction, uint32_t id);
// The transition's duration under the current style and motion setting.
float link_duration(const Interaction& interaction);

// Opens the id's URL when it has one, else reports the id as activated this frame.
void activate(Interaction& interaction, uint32_t id, const UrlOpener& open);
// One pointer event: a primary press takes the press and clears the focus, a primary release on the
// pressed region activates it, a cancel drops the press.
void pointer_event(Interaction& interaction, const PointerEvent& event, const UrlOpener& open);
// One key pressed this frame, by its web name ("Tab", "Escape", "Enter", " "); ignored without focus keys.
// True when the key activated the focused link, and so is used up.
bool key_pressed(Interaction& interaction, std::string_view name, bool shift, const UrlOpener& open);
// The hovered id: the region under a present mouse pointer; touch never hovers.
void update_hover(Interaction& interaction, const Input& input);
// Heads every link's transition to 1 while hovered or focused, else to 0, only when that changes.
void update_transitions(Interaction& interaction, double now);
// All of the above for one frame's input, in order: pointer events, keys, hover, transitions. The
// keys that activated a link, and their auto-repeats while a link has the focus, go to `used_keys`.
void handle_input(Interaction& interaction, const Input& input, double now, const UrlOpener& open);

// Takes the used keys' presses and repeats out of the input, so the application does not act on them.
void drop_used_keys(const Interaction& interaction, Input& input);

// A link's hover value at `now` (0 for an id never seen).
float hover_value(const Interaction& interaction, uint32_t id, double now);

}  // namespace orvane
