// The scene's frame step on the CPU. Scroll positions are doubles (the ring is walked by whole
// scenes, so the fraction must stay exact far from zero); everything sent to the GPU is f32.
#include "src/scene/scene_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "src/scene/options.h"

namespace squelm {

namespace {

// Frame-rate independent approach toward a target.
double approach(double rate, double dt) { return 1.0 - std::exp(-rate * dt); }

// Smoothstep over [edge0, edge1].
double smoothstep(double edge0, double edge1, double x) {
    // t is the clamped position of x between the edges, and 3t² − 2t³ has zero slope at both ends.
    // For example, x = 0.5 over [0.12, 0.88] gives t = 0.5 and a result of 0.5.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// x rem_euclid 9 for an integral double, exact at any magnitude a scroll can reach.
uint32_t ring_index(double integral) {
    double m = std::fmod(integral, static_cast<double>(kSceneCount));
    // fmod keeps the sign of its dividend, so negative scenes need one wrap. For example, -10
    // gives -1, which becomes 8.
    if (m < 0) m += kSceneCount;
    return static_cast<uint32_t>(m);
}

// Halves round up: 2.5 gives 3 and -2.5 gives -2.
double nearest_scene(double position) { return std::floor(position + 0.5); }

void reset_scroll_motion(SceneState& state) {
    state.scroll_velocity = 0;
    state.scroll_idle = 0;
}

void step_target(SceneState& state, double step) {
    // Steps from the whole scene nearest the target, so a key pressed mid-scroll lands on a whole
    // scene. Zeroing the motion stops a throw from carrying past it.
    state.scroll_target = nearest_scene(state.scroll_target) + step;
    reset_scroll_motion(state);
}

// Pressed or auto-repeated this frame; several events of one key still count once. Keys match by
// name ignoring ASCII case, as the input record compares them ("F" with Shift is still "f").
bool key_this_frame(const orvane::Input& input, std::string_view name) {
    auto named = [name](const orvane::KeyEvent& event) {
        std::optional<std::string_view> key = orvane::key_name(event.key);
        // Names must match in length and in every character ignoring ASCII case. A key with no
        // name never matches.
        return key && std::equal(key->begin(), key->end(), name.begin(), name.end(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return std::any_of(input.pressed_keys.begin(), input.pressed_keys.end(), named) ||
           std::any_of(input.repeated_keys.begin(), input.repeated_keys.end(), named);
}

std::array<float, 2> to_ndc(float x, float y, float logical_width, float logical_height) {
    // The same mapping as the grab's: the top edge is +1, and a zero size counts as 1.
    return {x / std::max(logical_width, 1.0f) * 2.0f - 1.0f, 1.0f - y / std::max(logical_height, 1.0f) * 2.0f};
}

int slot_holding(const SceneState& state, uint32_t scene) {
    // Only the two slots are searched; -1 means neither holds the scene.
    for (int i = 0; i < 2; ++i) {
        if (state.slots[i].has_scene && state.slots[i].scene == scene) return i;
    }
    return -1;
}

void give_scene(SceneSlot& slot, uint32_t scene) {
    slot.has_scene = true;
    slot.scene = scene;
    // A slot given a new scene drops its camera's previous state and its history.
    // `fill_entry_uniforms` then sends a zero history weight until `note_temporal_pass` marks the
    // history valid again.
    slot.camera.has_previous = false;
    slot.rendered = false;
    slot.history_valid = false;
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------------
SceneOptions parse_scene_options(orvane::ArgList raw) {
    return {
        .scene = orvane::option_value<uint32_t>(raw, options::kScene),
        .scroll = orvane::option_value<double>(raw, options::kScroll),
        .grab = orvane::option_value<double>(raw, options::kGrab),
        .render = orvane::option_value<float>(raw, options::kRender),
    };
}

SceneState initial_scene_state(const SceneOptions& options, bool fullscreen) {
    SceneState state;
    // A pinned `--scroll` wins over `--scene`, and with neither the start is scene 0.
    const double start = options.scroll ? *options.scroll : static_cast<double>(options.scene.value_or(0));
    state.scroll = start;
    state.scroll_target = start;
    state.pinned_scroll = options.scroll;
    state.render_override = options.render;
    // The adaptive scale runs only when `--render` did not fix one.
    state.adaptive_scale.enabled = !options.render.has_value();
    state.grab_at = options.grab;
    state.fullscreen_requested = fullscreen;
    // The current and next scene and the transition are valid before the first frame step.
    update_transition(state);
    return state;
}

void create_slot_buffers(SceneState& state, WGPUDevice device) {
    for (SceneSlot& slot : state.slots) {
        slot.frame = UniformBlock<Frame>(device, "frame");
        slot.look = UniformBlock<Look>(device, "look");
        slot.blend = UniformBlock<Vec4>(device, "blend");
    }
}

// ---- pointer events -------------------------------------------------------------------------------
void pointer_moved(SceneState& state, float x, float y, float logical_width, float logical_height) {
    const std::array<float, 2> ndc = to_ndc(x, y, logical_width, logical_height);
    // The accumulated motion in NDC since the last target. `finish_frame` decays it each frame.
    // For example, a move from x = 0 to x = 0.1 adds 0.1.
    state.pointer_motion[0] += ndc[0] - state.pointer_target[0];
    state.pointer_motion[1] += ndc[1] - state.pointer_target[1];
    state.pointer_target = ndc;
    state.pointer_idle = 0;
}

// Ten seconds puts the pointer past every idle threshold at once: the one-second pick gate and the
// 2.5 s activity cut-off.
void pointer_left(SceneState& state) { state.pointer_idle = 10; }

void begin_drag(SceneState& state, double time, double y) {
    state.scroll_dragging = true;
    reset_scroll_motion(state);
    state.last_drag_time = time;
    state.last_drag_y = y;
}

void drag_move(SceneState& state, double time, double y, float logical_height) {
    // Dragging up scrolls forward, and a drag of one full window height is 1.4 scenes. For
    // example, a height of 800 and a drag up of 400 gives 0.7.
    const double delta = (state.last_drag_y - y) / std::max(static_cast<double>(logical_height), 1.0) * 1.4;
    double elapsed = time - state.last_drag_time;
    // The negated test also catches NaN and equal or backward timestamps.
    if (!(elapsed > 0.001)) elapsed = 0.001;
    // The velocity moves toward this move's rate with a 0.06 s time constant. At 16 ms between
    // moves, about 0.23 of the gap closes.
    state.scroll_velocity += (delta / elapsed - state.scroll_velocity) * (1.0 - std::exp(-elapsed / 0.06));
    state.scroll_target += delta;
    state.scroll_idle = 0;
    state.last_drag_time = time;
    state.last_drag_y = y;
}

void end_drag(SceneState& state, double time) {
    // A pointer that rested before letting go throws nothing.
    if (time - state.last_drag_time > 0.08) state.scroll_velocity = 0;
    // A throw is capped at six scenes per second.
    state.scroll_velocity = std::clamp(state.scroll_velocity, -6.0, 6.0);
    state.scroll_idle = 0;
    state.scroll_dragging = false;
}

// ---- scroll inputs --------------------------------------------------------------------------------
void apply_keys(SceneState& state, const orvane::Input& input, orvane::WindowRequests& requests) {
    // Each key is checked on its own. Arrow Down and Page Down in the same frame step twice, since
    // the second step starts from the first one's whole scene.
    if (key_this_frame(input, "ArrowDown")) step_target(state, 1);
    if (key_this_frame(input, "PageDown")) step_target(state, 1);
    if (key_this_frame(input, "ArrowUp")) step_target(state, -1);
    if (key_this_frame(input, "PageUp")) step_target(state, -1);
    // Space steps forward, or back with Shift.
    if (key_this_frame(input, " ")) step_target(state, input.shift ? -1 : 1);

    // The host leaves fullscreen on Escape by itself; follow it so "f" toggles from the truth.
    if (key_this_frame(input, "Escape")) state.fullscreen_requested = false;
    if (key_this_frame(input, "f")) {
        state.fullscreen_requested = !state.fullscreen_requested;
        requests.fullscreen =
            state.fullscreen_requested ? orvane::FullscreenRequest::On : orvane::FullscreenRequest::Off;
    }
}

void apply_wheel(SceneState& state, const orvane::Input& input, float logical_height, bool pointer_over_link) {
    const float amount = input.wheel_delta[1];
    // Only the vertical wheel scrolls. It is ignored with Control held or while the pointer is
    // over a link.
    if (amount == 0.0f || input.control || pointer_over_link) return;
    // A wheel delta of 1.1 window heights moves one scene. For example, a height of 800 and a
    // delta of 88 gives 0.1.
    state.scroll_target += amount / (std::max(static_cast<double>(logical_height), 1.0) * 1.1);
    reset_scroll_motion(state);
}

void click_scene_button(SceneState& state, uint32_t k) {
    const double from = nearest_scene(state.scroll_target);
    const int m = static_cast<int>(ring_index(from));
    const int n = static_cast<int>(kSceneCount);
    // The shortest signed step on the ring to scene k, in -4..4. The double modulo turns C++'s
    // negative remainder positive. For example, from 8 to 1: (1 − 8 + 4) is -3, which wraps to 6,
    // minus 4 gives +2 (8 → 0 → 1).
    const int d = ((static_cast<int>(k % kSceneCount) - m + 4) % n + n) % n - 4;
    // Adding the step to the unbounded position keeps the scroll continuous instead of jumping
    // back into 0..8.
    state.scroll_target = from + d;
    reset_scroll_motion(state);
}

// ---- frame delta ----------------------------------------------------------------------------------
float clamp_delta(float dt) { return std::min(dt, kMaxFrameDelta); }

// ---- render targets ------------------------------------------------------------------------------
void invalidate_histories(SceneState& state) {
    for (SceneSlot& slot : state.slots) {
        // Every slot must render afresh and start a new history.
        slot.rendered = false;
        slot.history_valid = false;
        slot.history_written = false;
    }
}

float render_base(const SceneState& state) { return state.render_override.value_or(kDefaultRenderBase); }

std::array<uint32_t, 2> scene_target_size(const orvane::Viewport& viewport, float base, float render_scale) {
    auto axis = [&](uint32_t pixels) {
        // For example, 1920 pixels at base 0.5 and scale 0.75 rounds to 720.
        const float scaled = std::round(static_cast<float>(pixels) * base * render_scale);
        // Values at or over 2^32 would overflow the cast, so they saturate.
        if (scaled >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
        // A zero viewport or a tiny scale still gives a one-pixel target.
        return scaled < 1.0f ? 1u : static_cast<uint32_t>(scaled);
    };
    return {axis(viewport.width), axis(viewport.height)};
}

float fit_render_base(const orvane::Viewport& viewport, float base, uint32_t max_side) {
    auto fits = [&](float candidate) {
        const auto size = scene_target_size(viewport, candidate, 1.0f);
        return size[0] <= max_side && size[1] <= max_side;
    };
    if (fits(base)) return base;
    const uint32_t longest = std::max(viewport.width, viewport.height);
    // For example, a longest side of 4000 with a maximum of 2048 gives 0.512.
    float fitted = static_cast<float>(max_side) / static_cast<float>(longest);
    // The division and the rounding may land one pixel over; step down until it fits.
    while (fitted > 0 && !fits(fitted)) fitted = std::nextafter(fitted, 0.0f);
    return fitted;
}

float fit_render_base_to_budget(float base, double budget, const std::function<double(float)>& bytes) {
    // A budget of zero or less means no limit.
    if (budget <= 0) return base;
    const double asked = bytes(base);
    if (asked <= budget) return base;
    // Memory goes with the area: the square root gets close, rounding and fixed costs the rest.
    float fitted = static_cast<float>(base * std::sqrt(budget / asked));
    // A base of a thousandth makes one-pixel targets at any sensible size: nothing smaller helps.
    while (fitted > 0.001f && bytes(fitted) > budget) fitted *= 0.99f;
    // Down to hundredths, so the scale said and used is a short number.
    const float rounded = std::floor(fitted * 100.0f) / 100.0f;
    // Flooring only lowers the base, for example 0.537 becomes 0.53. A fit under 0.01 would floor
    // to zero, so it is kept unrounded.
    return rounded > 0 ? rounded : fitted;
}

// ---- clock, scroll, transition and pointer --------------------------------------------------------
void advance_clock(SceneState& state, float dt) {
    state.elapsed += dt;
    // The growth ramp reaches 1 after 3.2 s of scene time and stays there.
    state.growth_ramp = std::min(state.growth_ramp + dt / 3.2f, 1.0f);
}

void integrate_scroll(SceneState& state, float dt_f32) {
    const double dt = dt_f32;
    if (!state.scroll_dragging) {
        if (std::fabs(state.scroll_velocity) > 0.01) {
            // A throw coasts: the target moves by the velocity, which decays to about 4% after one
            // second.
            state.scroll_target += dt * state.scroll_velocity;
            state.scroll_velocity *= std::exp(-3.2 * dt);
            // Coasting restarts the idle clock each frame, so the snap below waits for the throw
            // to slow.
            state.scroll_idle = 0;
        }
        state.scroll_idle += dt;
        // Once slow and idle for over 0.16 s, the target eases toward the nearest whole scene and
        // lands exactly on it within 5e-4.
        if (std::fabs(state.scroll_velocity) < 0.25 && state.scroll_idle > 0.16) {
            const double n = nearest_scene(state.scroll_target);
            state.scroll_target += (n - state.scroll_target) * approach(4.5, dt);
            if (std::fabs(n - state.scroll_target) < 5e-4) state.scroll_target = n;
        }
    } else {
        // While dragging there is no coasting or snapping, but idle time still counts.
        state.scroll_idle += dt;
    }
    // The shown position follows the target at rate 6 and lands exactly on it within 1e-4, so
    // whole scenes give a zero fraction.
    state.scroll += (state.scroll_target - state.scroll) * approach(6.0, dt);
    if (std::fabs(state.scroll_target - state.scroll) < 1e-4) state.scroll = state.scroll_target;
}

void apply_pinned_scroll(SceneState& state) {
    // A pinned position overrides every scroll input on each call and keeps the velocity at zero.
    if (!state.pinned_scroll) return;
    state.scroll = *state.pinned_scroll;
    state.scroll_target = *state.pinned_scroll;
    state.scroll_velocity = 0;
}

void update_transition(SceneState& state) {
    // The fraction is in [0, 1). For example, scroll -0.25 gives floor -1, fraction 0.75, current
    // scene 8 and next scene 0.
    const double f = std::floor(state.scroll);
    state.transition_fraction = state.scroll - f;
    state.current_scene = ring_index(f);
    state.next_scene = ring_index(f + 1);
    // The blend stays 0 up to a fraction of 0.12 and is 1 from 0.88. For example, a fraction of
    // 0.75 gives about 0.92.
    state.transition = smoothstep(0.12, 0.88, state.transition_fraction);
}

void smooth_pointer(SceneState& state, float dt) {
    state.pointer_idle += dt;
    const float a = static_cast<float>(approach(8.0, dt));
    state.pointer_smoothed[0] += (state.pointer_target[0] - state.pointer_smoothed[0]) * a;
    state.pointer_smoothed[1] += (state.pointer_target[1] - state.pointer_smoothed[1]) * a;
    // Activity eases toward 1 while the pointer moved in the last 2.5 s, else toward 0, at rate 2.
    const float active = state.pointer_idle < 2.5f ? 1.0f : 0.0f;
    state.pointer_activity += (active - state.pointer_activity) * static_cast<float>(approach(2.0, dt));
}

void follow_pointer_slow(SceneState& state, float dt) {
    // Eases toward the smoothed pointer at rate 3. `step_grab` calls it only on steps that began
    // with no grab, so the camera holds still under a grab.
    const float a = static_cast<float>(approach(3.0, dt));
    state.pointer_slow[0] += (state.pointer_smoothed[0] - state.pointer_slow[0]) * a;
    state.pointer_slow[1] += (state.pointer_smoothed[1] - state.pointer_slow[1]) * a;
}

float wipe_amount(const SceneState& state) {
    // At 1 only the next scene is shown, so there is nothing to wipe.
    return state.transition >= 1.0 ? 0.0f : static_cast<float>(state.transition);
}

double scene_offset(const SceneState& state, uint32_t scene) {
    // The current scene sits at the fraction, in [0, 1), and the next at the fraction minus 1. For
    // example, a fraction of 0.3 gives 0.3 and -0.7.
    return scene == state.current_scene ? state.transition_fraction : state.transition_fraction - 1.0;
}

// ---- slots and their uniforms ---------------------------------------------------------------------
void assign_slots(SceneState& state) {
    const uint32_t current = state.current_scene;
    const uint32_t next = state.next_scene;
    std::array<uint32_t, 2> needed{};
    uint32_t needed_count = 0;
    // One scene at either end of the blend, both in between.
    if (state.transition <= 0.0 || current == next) {
        needed[needed_count++] = current;
    } else if (state.transition >= 1.0) {
        needed[needed_count++] = next;
    } else {
        needed[needed_count++] = current;
        needed[needed_count++] = next;
    }

    auto holds_neither = [&](const SceneSlot& slot) {
        return !slot.has_scene || (slot.scene != current && slot.scene != next);
    };
    std::array<int, 2> slot_of{};
    for (uint32_t i = 0; i < needed_count; ++i) {
        // A slot already holding the scene is reused, so its history survives.
        int slot = slot_holding(state, needed[i]);
        if (slot < 0) {
            if (i == 1) {
                // The second scene takes whichever slot the first did not.
                slot = 1 - slot_of[0];
            } else {
                // Slot 1 only when it alone is free to take a scene.
                slot = (holds_neither(state.slots[1]) && !holds_neither(state.slots[0])) ? 1 : 0;
            }
            give_scene(state.slots[slot], needed[i]);
        }
        slot_of[i] = slot;
    }

    auto entry = [&](uint32_t i) {
        return ActiveEntry{needed[i], static_cast<uint32_t>(slot_of[i]), scene_offset(state, needed[i])};
    };
    state.active_count = 0;
    if (needed_count == 1) {
        state.active[state.active_count++] = entry(0);
        return;
    }
    // While both slots need rendering, both render. If one has rendered, only the other renders
    // this frame.
    const bool first_rendered = state.slots[slot_of[0]].rendered;
    const bool second_rendered = state.slots[slot_of[1]].rendered;
    if (!first_rendered && !second_rendered) {
        state.active[state.active_count++] = entry(0);
        state.active[state.active_count++] = entry(1);
    } else if (!first_rendered || !second_rendered) {
        state.active[state.active_count++] = entry(first_rendered ? 1 : 0);
    } else {
        // Both have a history to show: render them in turns, halving the cost of a transition.
        state.active[state.active_count++] = entry(state.frame_counter % 2 == 0 ? 0 : 1);
    }
}

float scene_growth(const SceneState& state, double offset) {
    const double ramp = smoothstep(0.0, 1.0, state.growth_ramp);
    // Growth falls as the scene slides away. For example, an offset of 0.525 gives away = 0.5,
    // half the ramp's growth.
    const double away = smoothstep(0.1, 0.95, std::fabs(offset));
    return static_cast<float>(ramp * (1.0 - away));
}

void fill_entry_uniforms(SceneState& state, const ActiveEntry& entry, float dt) {
    SceneSlot& slot = state.slots[entry.slot];
    const Palette& colours = palette(entry.scene);

    Frame& frame = slot.frame.value();
    frame.time.x = static_cast<float>(state.elapsed);
    frame.time.y = dt;
    frame.time.z = static_cast<float>(state.frame_counter);
    frame.pointer = {state.pointer_smoothed[0], state.pointer_smoothed[1], state.pointer_motion[0],
                     state.pointer_motion[1]};
    // Only z and w of the jitter row are written here.
    frame.jitter.z = state.adaptive_scale.scale;
    frame.jitter.w = state.pointer_activity;

    Look& look = slot.look.value();
    look = palette_look(colours, scene_growth(state, entry.offset));
    // Any slot not showing the interactive scene gets all-zero grab and pull rows, grab radius
    // included.
    const GrabRows rows = grab_rows(state.grab, state.interactive_scene == entry.scene);
    look.grab = rows.grab;
    look.pull = rows.pull;
    look.sound = state.sound;

    // The history weight y is 1 only with a valid history. z and w are zeroed here and set
    // afterwards by the caller.
    slot.blend.value() = {kTemporalBlend, slot.history_valid ? 1.0f : 0.0f, 0, 0};
}

void update_active_entries(SceneState& state, float dt, std::array<uint32_t, 2> target_size) {
    for (uint32_t i = 0; i < state.active_count; ++i) {
        const ActiveEntry& entry = state.active[i];
        SceneSlot& slot = state.slots[entry.slot];
        // The march layout and `evaluate` use this frame's jitter index before it advances.
        // `fill_entry_uniforms` runs after `evaluate`, then the march phases go into blend z and
        // w, which it just zeroed.
        const MarchLayout march = march_layout(state.adaptive_scale.march_fraction, slot.jitter_index, target_size);
        evaluate(slot.camera, palette(entry.scene), entry.offset, state.elapsed, state.pointer_slow, slot.jitter_index,
                 target_size[0], target_size[1], slot.frame.value(), march);
        slot.jitter_index += 1;
        fill_entry_uniforms(state, entry, dt);
        slot.blend.value().z = static_cast<float>(march.phase[0]);
        slot.blend.value().w = static_cast<float>(march.phase[1]);
    }
}

void refit_active_entries(SceneState& state, std::array<uint32_t, 2> target_size) {
    for (uint32_t i = 0; i < state.active_count; ++i) {
        const ActiveEntry& entry = state.active[i];
        SceneSlot& slot = state.slots[entry.slot];
        // The update has already counted this frame in the jitter cycle.
        const uint64_t jitter = slot.jitter_index > 0 ? slot.jitter_index - 1 : 0;
        const MarchLayout march = march_layout(state.adaptive_scale.march_fraction, jitter, target_size);
        // Re-evaluates the camera for a new target size without advancing the jitter or touching
        // `look`.
        evaluate(slot.camera, palette(entry.scene), entry.offset, state.elapsed, state.pointer_slow, jitter,
                 target_size[0], target_size[1], slot.frame.value(), march);
        slot.blend.value() = {kTemporalBlend, slot.history_valid ? 1.0f : 0.0f, static_cast<float>(march.phase[0]),
                              static_cast<float>(march.phase[1])};
    }
}

// ---- render time ----------------------------------------------------------------------------------
void note_temporal_pass(SceneSlot& slot) {
    // The two histories alternate: this pass wrote `history_index`, which is kept as
    // `last_history` before flipping to the other one.
    slot.last_history = slot.history_index;
    slot.history_written = true;
    slot.history_index ^= 1u;
    slot.rendered = true;
    slot.history_valid = true;
}

// ---- after the frame was recorded -----------------------------------------------------------------
void finish_frame(SceneState& state) {
    // The counter drives the alternation parity in `assign_slots` and `frame.time.z`.
    state.frame_counter += 1;
    // Pointer motion decays by 0.85 per frame, to about 0.2 after ten frames.
    state.pointer_motion[0] *= 0.85f;
    state.pointer_motion[1] *= 0.85f;
    // The interactive scene flips halfway through the blend. `blob_view` and the grab rows follow
    // it.
    state.interactive_scene = state.transition < 0.5 ? state.current_scene : state.next_scene;
}

}  // namespace squelm
