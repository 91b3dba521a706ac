// The application's state record (`SceneState`, two `SceneSlot`s) and the CPU side of one frame
// step: scroll inputs, the scroll integrator and transition, slot assignment, pointer smoothing,
// the scene targets' size and the per-slot uniform values (the adaptive render scale is a unit of
// its own, held here as one member). The app calls the step functions in
// the order they are declared below. Nothing here touches the GPU except the slots' uniform
// buffers, which `create_slot_buffers` makes; targets and bind groups belong to the post chain.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/core/input.h"
#include "orvane/app/window_requests.h"
#include "src/scene/adaptive_scale.h"
#include "src/scene/camera.h"
#include "src/scene/grab_state.h"
#include "src/scene/palette.h"
#include "src/scene/uniforms.h"

namespace squelm {

inline constexpr float kDefaultRenderBase = 0.7f;
inline constexpr float kTemporalBlend = 0.88f;

// One of the two places a scene is rendered into. Its size-dependent GPU targets and bind groups
// are not here: the post chain keeps them in its own per-slot record, indexed like `slots`, so
// this record stays testable without a device. The uniform blocks are here because the frame
// step writes them; without `create_slot_buffers` they hold values and never upload.
struct SceneSlot {
    bool has_scene = false;
    uint32_t scene = 0;
    CameraState camera;

    uint32_t history_index = 0;  // the history the next temporal pass writes
    uint32_t last_history = 0;   // the history written most recently
    bool history_written = false;
    bool rendered = false;  // set with history_valid after the slot's first temporal pass
    bool history_valid = false;
    // Frames this slot has rendered: its own place in the jitter cycle, so that a slot rendered
    // every other frame (during a transition) still sees the whole cycle.
    uint64_t jitter_index = 0;

    UniformBlock<Frame> frame;  // buffer "frame"
    UniformBlock<Look> look;    // buffer "look"
    UniformBlock<Vec4> blend;   // buffer "blend": (0.88, history valid, marched column and row phase)
};

// A scene rendered this frame, the slot it renders into and its signed scroll offset
// (the transition fraction for the current scene, fraction - 1 for the next).
struct ActiveEntry {
    uint32_t scene = 0;
    uint32_t slot = 0;
    double offset = 0;
};

struct SceneState {
    // Scroll model; positions in scenes, the ring wraps every nine.
    double scroll = 0;
    double scroll_target = 0;
    double scroll_velocity = 0;  // scenes per second
    double scroll_idle = 0;      // seconds since the velocity was last driven
    bool scroll_dragging = false;
    double last_drag_time = 0;
    double last_drag_y = 0;  // logical pixels
    std::optional<double> pinned_scroll;

    // Transition outputs.
    uint32_t current_scene = 0;
    uint32_t next_scene = 1;
    double transition_fraction = 0;
    double transition = 0;  // Y: smoothstep of the fraction over [0.12, 0.88]
    std::optional<uint32_t> interactive_scene;

    // Scenes rendered this frame.
    std::array<ActiveEntry, 2> active{};
    uint32_t active_count = 0;

    // Timing.
    double elapsed = 0;  // sum of clamped deltas
    uint64_t frame_counter = 0;
    float growth_ramp = 0;
    AdaptiveScale adaptive_scale;

    // Pointer, in normalised device coordinates (x right, y up).
    std::array<float, 2> pointer_target{};
    std::array<float, 2> pointer_smoothed{};
    std::array<float, 2> pointer_slow{};
    std::array<float, 2> pointer_motion{};
    float pointer_idle = 10;  // seconds since the pointer last moved
    float pointer_activity = 0;

    GrabState grab;
    // What the sound does to the look this frame (Look::sound); zero in silence.
    Vec4 sound;
    // Pick records (pending and in-flight picks, map status) belong to the depth pick.

    // Command-line values.
    std::optional<float> render_override;
    std::optional<double> grab_at;

    // What the application last asked of the window (or `--fullscreen` before it asked): the
    // window's own state is not reported back, and Escape leaves fullscreen in the host.
    bool fullscreen_requested = false;

    std::array<SceneSlot, 2> slots;
};

// ---- creation -------------------------------------------------------------------------------------
// The application's own options, read from the raw command line.
struct SceneOptions {
    std::optional<uint32_t> scene;  // --scene 0..8
    std::optional<double> scroll;   // --scroll, finite
    std::optional<double> grab;     // --grab seconds
    std::optional<float> render;    // --render, finite and above 0
};
SceneOptions parse_scene_options(orvane::ArgList raw);

// The state at creation (and after a device loss): scroll from --scroll, else --scene, else 0.
SceneState initial_scene_state(const SceneOptions& options, bool fullscreen);

// Creates the uniform buffers of both slots ("frame", "look", "blend").
void create_slot_buffers(SceneState& state, WGPUDevice device);

// ---- pointer events -------------------------------------------------------------------------------
// A pointer move at (x, y) logical pixels: target, idle and motion.
void pointer_moved(SceneState& state, float x, float y, float logical_width, float logical_height);
// The pointer left the window: the core drifts home.
void pointer_left(SceneState& state);

// The scroll drag: begun by a press that does not grab, fed by moves, ended by a release or cancel.
void begin_drag(SceneState& state, double time, double y);
void drag_move(SceneState& state, double time, double y, float logical_height);
void end_drag(SceneState& state, double time);

// ---- scroll inputs --------------------------------------------------------------------------------
// Arrow, paging and space keys step the target; "f" toggles the fullscreen request.
void apply_keys(SceneState& state, const orvane::Input& input, orvane::WindowRequests& requests);
// The frame's vertical wheel amount; skipped with Control held or over an overlay link.
void apply_wheel(SceneState& state, const orvane::Input& input, float logical_height, bool pointer_over_link);
// The scene button of scene `k` was clicked: the shortest way around the ring.
void click_scene_button(SceneState& state, uint32_t k);

// ---- frame delta ----------------------------------------------------------------------------------
float clamp_delta(float dt);

// ---- render targets ------------------------------------------------------------------------------
// After any rebuild of the scene targets (resize, render-scale change).
void invalidate_histories(SceneState& state);
// 0.7, or the --render value.
float render_base(const SceneState& state);
// The scene targets' pixels: render size x base x render scale per axis, rounded, at least 1, at
// most the u32 range.
std::array<uint32_t, 2> scene_target_size(const orvane::Viewport& viewport, float base, float render_scale);
// `base`, lowered when needed so that the scene targets fit `max_side` pixels on both axes (the
// device's largest 2D texture). Fitted at render scale 1, so every adaptive scale fits as well.
float fit_render_base(const orvane::Viewport& viewport, float base, uint32_t max_side);
// `base`, lowered when needed so that `bytes(base)`, the scene targets' memory at that base (growing
// with it, as the square of it for a fixed viewport), stays within `budget` bytes; 0 budgets nothing.
float fit_render_base_to_budget(float base, double budget, const std::function<double(float)>& bytes);

// ---- clock, scroll, transition and pointer --------------------------------------------------------
void advance_clock(SceneState& state, float dt);     // elapsed and the growth ramp
void integrate_scroll(SceneState& state, float dt);  // velocity, snapping, the displayed position
void apply_pinned_scroll(SceneState& state);         // --scroll holds everything in place
void update_transition(SceneState& state);           // scenes, fraction, Y
void smooth_pointer(SceneState& state, float dt);    // smoothed pointer and activity
// The camera's slow pointer; the grab dynamics hold it still while a grab is held.
void follow_pointer_slow(SceneState& state, float dt);

// The wipe composite's amount: Y, or 0 once the next scene is fully in.
float wipe_amount(const SceneState& state);
// Signed scroll offset of a scene: the fraction for the current one, fraction - 1 for the next.
double scene_offset(const SceneState& state, uint32_t scene);

// ---- slots and their uniforms ---------------------------------------------------------------------
// Gives the needed scenes their slots and fills the active list.
void assign_slots(SceneState& state);
// Growth of a rendered scene at `offset`: the start-up ramp, shrunk as the scene scrolls away.
float scene_growth(const SceneState& state, double offset);
// The non-camera `Frame` fields, `Look` and `blend` of one active entry (after its camera).
void fill_entry_uniforms(SceneState& state, const ActiveEntry& entry, float dt);
// For each active entry: the camera, then its uniform values (with `blend`'s z and w the column and
// row phase of the pixels marched this frame). `target_size` is the scene targets'.
void update_active_entries(SceneState& state, float dt, std::array<uint32_t, 2> target_size);
// The same frame's camera, resolution and march values again for another output of the host's, at
// its `target_size`, with the slots' cameras and histories that output keeps: nothing steps.
void refit_active_entries(SceneState& state, std::array<uint32_t, 2> target_size);

// ---- render time ----------------------------------------------------------------------------------
// The slot's temporal pass was recorded: history bookkeeping, and the slot counts as rendered.
void note_temporal_pass(SceneSlot& slot);

// ---- after the frame was recorded -----------------------------------------------------------------
void finish_frame(SceneState& state);

}  // namespace squelm
