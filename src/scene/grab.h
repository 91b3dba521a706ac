// Grab, pull and poke: the routing of the frame's pointer events between the grab and the scroll
// drag, pull retargeting on a camera-facing plane, the click rule and the poke, the simulated press
// of `--grab`, the pull dynamics (follow while held, a damped spring once let go), the cursor
// request (the grab and pull rows of `Look` are in grab_state.h). The operations work on `GrabState` and plain
// values; the `SceneState` adapters at the end of each section run them in the frame step with the
// scene's own pointer and scroll-drag operations. Nothing here touches the GPU or reads the pick:
// `pick_valid` and `picked_point` are the latest settled pick.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "orvane/app/window_requests.h"
#include "orvane/core/input.h"
#include "orvane/core/viewport.h"
#include "src/scene/camera.h"
#include "src/scene/scene_state.h"
#include "src/scene/uniforms.h"

namespace squelm {

inline constexpr float kPullSoftLimit = 1.4f;    // world units
inline constexpr float kPullFollowRate = 18.0f;  // per second, while held
inline constexpr float kHeatRiseRate = 6.0f;
inline constexpr float kHeatDecayRate = 1.5f;
inline constexpr float kSpringStiffness = 140.0f;  // per unit mass
inline constexpr float kSpringDamping = 5.0f;
inline constexpr float kPokeSpeed = 2.5f;      // world units per second, into the jelly
inline constexpr float kClickDistance = 8.0f;  // logical pixels
inline constexpr double kClickSeconds = 0.45;

// ---- the blob under the pointer -------------------------------------------------------------------

// The slot that shows the interactive scene, when it has been rendered since it got the scene and
// since the targets were rebuilt: only then can the blob be touched. Its camera as of its last
// evaluation.
struct BlobView {
    uint32_t slot = 0;
    Vec3 eye;
    Mat4 inverse_view_projection;
};
std::optional<BlobView> blob_view(const SceneState& state);

// The slot to pick this frame: the blob can be touched, no grab is held and the pointer moved less
// than a second ago. (record_pick itself skips while a pick is in flight.)
std::optional<uint32_t> pick_slot(const SceneState& state);

// ---- pointer events -------------------------------------------------------------------------------

// What the scene does with one event besides the grab.
enum class DragStep : uint8_t {
    None,
    Begin,  // begin a scroll drag at the event's time and y
    Feed,   // feed the move to the scroll drag, if one is active
    End,    // end the scroll drag at the event's time, if one is active
};
struct PointerRoute {
    bool moved = false;  // update the pointer state (target, idle, motion) from the event's position
    bool left = false;   // the pointer left the window: the core drifts home
    DragStep drag = DragStep::None;
};

// One pointer event through the grab. `blob` is the blob condition (none: it does not hold);
// `logical_size` turns positions into NDC for retargeting; `in_overlay_region` says whether the
// event lies inside an enabled interactive region of the overlay (only presses ask).
PointerRoute route_pointer_event(GrabState& grab, const orvane::PointerEvent& event,
                                 const std::optional<BlobView>& blob, std::array<float, 2> logical_size,
                                 bool in_overlay_region);

// A primary press: grabs the picked point when the blob can be touched, the press comes from the
// mouse and the last pick hit; otherwise (false) the caller begins a scroll drag.
bool press(GrabState& grab, double time, std::array<float, 2> position, const std::optional<BlobView>& blob,
           bool from_mouse);

// Where the pull wants to be for a pointer at NDC (x, y): the pointer's ray meets the plane through
// the grab point facing the camera, backs off toward the viewer the further it is pulled, and is
// softly limited to kPullSoftLimit.
Vec3 pull_target_at(const GrabState& grab, const Mat4& inverse_view_projection, std::array<float, 2> ndc);

// A quick click on the blob: knocks the picked point inward, away from `eye`.
void poke(GrabState& grab, Vec3 eye);

// Whether a point lies inside an enabled interactive region of the overlay.
using OverlayRegionTest = std::function<bool(float x, float y)>;

// The frame's pointer events in order: the grab, the scene's pointer state and its scroll drag.
void handle_events(SceneState& state, std::span<const orvane::PointerEvent> events, const orvane::Viewport& viewport,
                   const OverlayRegionTest& in_overlay_region);

// ---- the simulated press --------------------------------------------------------------------------

// Once `elapsed` reaches `grab_at` and the pointer position is known: clears `grab_at` and presses
// at that position, as `press` does. Returns whether the caller begins a scroll drag (at the
// pointer's y and the current time).
bool grab_timer(GrabState& grab, std::optional<double>& grab_at, double elapsed,
                std::optional<std::array<float, 2>> pointer_position, const std::optional<BlobView>& blob);

// After `handle_events`: the timer on the scene, with `now` the frame's time for the scroll drag.
void grab_timer(SceneState& state, double now, std::optional<std::array<float, 2>> pointer_position);

// ---- dynamics -------------------------------------------------------------------------------------

// One step of `dt` (already clamped). A grab held during a scene transition is dropped first.
// Held: the pull follows its target and the region heats up. Free: a semi-implicit spring pulls it
// home and the heat fades. Returns whether the camera's slow pointer follows this frame (only when
// no grab was held at the start of the step).
bool step_pull(GrabState& grab, float dt, bool transition_under_way);

// The dynamics in the frame step: the pull, then the slow pointer when it may follow.
void step_grab(SceneState& state, float dt);

// ---- outputs --------------------------------------------------------------------------------------

// The closed hand while a press is tracked and the primary button is still held, else the open one.
orvane::Cursor grab_cursor(const GrabState& grab, bool primary_held);

}  // namespace squelm
