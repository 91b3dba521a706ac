// Grab, pull and poke on the CPU. Positions arrive in logical pixels; the pull lives in world units
// on a plane through the grab point that faces the grabbing slot's camera.
#include "src/scene/grab.h"

#include <algorithm>
#include <cmath>

#include "src/scene/camera.h"

namespace squelm {

namespace {

// File-local component-wise arithmetic for the pull maths; `operator*` takes the scalar on the
// right only.
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// Normalised, or left as it is when it has no length (so a degenerate camera cannot make NaNs).
Vec3 unit_or_zero(Vec3 v) {
    const float l = length(v);
    // A zero vector comes back unchanged: an eye at the world origin gives a zero grab normal, and
    // `pull_target_at` then gets t = 0 instead of NaN.
    return l > 0.0f ? v * (1.0f / l) : v;
}

// The fraction of the remaining gap to close in `dt` at `rate` per second. It does not depend on
// frame rate. At rate 18 and dt = 1/60, exp(-0.3) ≈ 0.741, so about 0.259 of the gap closes.
float approach(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

std::array<float, 2> to_ndc(float x, float y, std::array<float, 2> logical_size) {
    // Logical pixels to NDC: x = 0 gives -1 and x = width gives +1, while y is flipped so the top
    // edge is +1. A zero size is raised to 1 so the division stays finite.
    return {x / std::max(logical_size[0], 1.0f) * 2.0f - 1.0f, 1.0f - y / std::max(logical_size[1], 1.0f) * 2.0f};
}

bool is_primary(const orvane::PointerEvent& event) { return event.button == orvane::PointerButton::Left; }

bool from_mouse(const orvane::PointerEvent& event) { return event.source == orvane::kPointerSourceMouse; }

}  // namespace

// ---- the blob under the pointer -------------------------------------------------------------------

std::optional<BlobView> blob_view(const SceneState& state) {
    if (!state.interactive_scene) return std::nullopt;
    for (uint32_t i = 0; i < state.slots.size(); ++i) {
        const SceneSlot& slot = state.slots[i];
        // Only the first slot holding the interactive scene counts. If that slot has not been
        // rendered, the result is none without looking at the other slot.
        if (!slot.has_scene || slot.scene != *state.interactive_scene) continue;
        if (!slot.rendered) return std::nullopt;
        return BlobView{
            .slot = i, .eye = slot.camera.eye, .inverse_view_projection = slot.camera.inverse_view_projection};
    }
    return std::nullopt;
}

std::optional<uint32_t> pick_slot(const SceneState& state) {
    // Written as a negated comparison so a NaN idle time also counts as idle. No pick is asked
    // while a grab is held or once the pointer has rested a second.
    if (state.grab.grabbing || !(state.pointer_idle < 1.0f)) return std::nullopt;
    const std::optional<BlobView> blob = blob_view(state);
    if (!blob) return std::nullopt;
    return blob->slot;
}

// ---- pointer events -------------------------------------------------------------------------------

bool press(GrabState& grab, double time, std::array<float, 2> position, const std::optional<BlobView>& blob,
           bool mouse) {
    // The press is recorded before the grab conditions are checked, so a later Up can apply the
    // click rule even when the press became a scroll drag.
    grab.pressed = true;
    grab.press_time = time;
    grab.press_position = position;
    if (!blob || !mouse || !grab.pick_valid) return false;
    grab.grabbing = true;
    grab.grab_point = grab.picked_point;
    // The plane's normal points from the eye toward the world origin. It is fixed for the whole
    // grab, so later moves retarget on the same plane even if the camera drifts.
    grab.grab_normal = unit_or_zero(Vec3{} - blob->eye);
    // A new grab continues from wherever the last pull still is.
    grab.pull_target = grab.pull;
    return true;
}

Vec3 pull_target_at(const GrabState& grab, const Mat4& inverse_view_projection, std::array<float, 2> ndc) {
    // The pointer's ray runs through its NDC point at depth 0 and depth 0.5. The unit direction
    // between them lets t measure world distance along the ray.
    const Vec3 origin = unproject(inverse_view_projection, ndc[0], ndc[1], 0.0f);
    const Vec3 direction = unit_or_zero(unproject(inverse_view_projection, ndc[0], ndc[1], 0.5f) - origin);
    const Vec3 normal = grab.grab_normal;
    // t is the ray parameter where the ray meets the grab plane. The divisor is held at 0.001 or
    // more, so a ray parallel to or facing away from the plane cannot divide by zero or flip sign.
    const float t = dot(normal, grab.grab_point - origin) / std::max(dot(normal, direction), 0.001f);
    const Vec3 hit = origin + direction * t;
    // The further the pull, the more the pulled point comes toward the viewer.
    const float backed = t - std::min(0.6f * length(hit - grab.grab_point), 0.6f * t);
    Vec3 offset = origin + direction * backed - grab.grab_point;
    const float l = length(offset);
    // A tanh soft limit keeps the direction, leaves short pulls almost unchanged and never lets
    // the length reach kPullSoftLimit. For example, an offset of length 1.4 becomes tanh(1)·1.4 ≈
    // 1.07.
    if (l > 1e-5f) offset = offset * (std::tanh(l / kPullSoftLimit) * kPullSoftLimit / l);
    return offset;
}

void poke(GrabState& grab, Vec3 eye) {
    // The poke restarts the pull from zero at the picked point and gives it a velocity along the
    // eye-to-point ray. Since no grab is held, `step_pull`'s spring then carries the dent and its
    // rebound.
    grab.grab_point = grab.picked_point;
    grab.pull = {};
    grab.pull_velocity = unit_or_zero(grab.picked_point - eye) * kPokeSpeed;
    grab.heat = 1.0f;
}

PointerRoute route_pointer_event(GrabState& grab, const orvane::PointerEvent& event,
                                 const std::optional<BlobView>& blob, std::array<float, 2> logical_size,
                                 bool in_overlay_region) {
    using orvane::PointerKind;
    PointerRoute route;
    switch (event.kind) {
        case PointerKind::Down:
            // Secondary buttons and presses on an interactive overlay region neither grab nor
            // start a scroll drag.
            if (!is_primary(event) || in_overlay_region) break;
            // Any press that does not grab starts a scroll drag. This includes touch and pen
            // presses and presses when the last pick missed.
            if (!press(grab, event.time, {event.x, event.y}, blob, from_mouse(event))) route.drag = DragStep::Begin;
            break;
        case PointerKind::Move:
            // Every move updates the pointer state and is offered to the scroll drag.
            // `handle_events` drops the Feed unless a scroll drag is active, so moves during a
            // grab do not scroll.
            route.moved = true;
            if (grab.grabbing && from_mouse(event) && blob) {
                grab.pull_target =
                    pull_target_at(grab, blob->inverse_view_projection, to_ndc(event.x, event.y, logical_size));
            }
            route.drag = DragStep::Feed;
            break;
        case PointerKind::Up: {
            if (!is_primary(event)) break;
            // End is reported for every primary Up, even with no recorded press, so a scroll drag
            // begun elsewhere still ends.
            route.drag = DragStep::End;
            if (!grab.pressed) break;
            grab.pressed = false;
            grab.grabbing = false;
            const float moved = std::hypot(event.x - grab.press_position[0], event.y - grab.press_position[1]);
            // A click moved under kClickDistance (8 logical pixels) and lasted under kClickSeconds
            // (0.45 s) with the blob touchable and a valid pick. A grab released that quickly also
            // counts, so it pokes after letting go.
            const bool click = moved < kClickDistance && blob.has_value();
            if (click && event.time - grab.press_time < kClickSeconds && grab.pick_valid) poke(grab, blob->eye);
            break;
        }
        case PointerKind::Cancel:
            route.drag = DragStep::End;
            // A cancelled press ends the grab and any scroll drag but never pokes.
            grab.pressed = false;
            grab.grabbing = false;
            break;
        case PointerKind::Leave: route.left = true; break;
    }
    return route;
}

void handle_events(SceneState& state, std::span<const orvane::PointerEvent> events, const orvane::Viewport& viewport,
                   const OverlayRegionTest& in_overlay_region) {
    // The blob view is taken once for the whole batch, so every event in the frame retargets with
    // the same camera.
    const std::optional<BlobView> blob = blob_view(state);
    const std::array<float, 2> logical_size{viewport.logical_width, viewport.logical_height};
    for (const orvane::PointerEvent& event : events) {
        // Only primary presses ask the overlay. An empty `std::function` counts as outside every
        // region.
        const bool in_region = event.kind == orvane::PointerKind::Down && is_primary(event) && in_overlay_region &&
                               in_overlay_region(event.x, event.y);
        const PointerRoute route = route_pointer_event(state.grab, event, blob, logical_size, in_region);
        if (route.moved) pointer_moved(state, event.x, event.y, viewport.logical_width, viewport.logical_height);
        if (route.left) pointer_left(state);
        switch (route.drag) {
            case DragStep::None: break;
            // A Begin only comes from a press that did not grab, which is what makes
            // `scroll_dragging` true for the Feed and End that follow.
            case DragStep::Begin: begin_drag(state, event.time, event.y); break;
            case DragStep::Feed:
                if (state.scroll_dragging) drag_move(state, event.time, event.y, viewport.logical_height);
                break;
            case DragStep::End:
                if (state.scroll_dragging) end_drag(state, event.time);
                break;
        }
    }
}

// ---- the simulated press --------------------------------------------------------------------------

bool grab_timer(GrabState& grab, std::optional<double>& grab_at, double elapsed,
                std::optional<std::array<float, 2>> pointer_position, const std::optional<BlobView>& blob) {
    // The timer waits, keeping `grab_at`, until both its time has come and the pointer position is
    // known. It is cleared before pressing so it fires only once.
    if (!grab_at || elapsed < *grab_at || !pointer_position) return false;
    grab_at.reset();
    // The simulated press always counts as a mouse press and is stamped with the scene's
    // `elapsed`, not the frame time.
    return !press(grab, elapsed, *pointer_position, blob, true);
}

void grab_timer(SceneState& state, double now, std::optional<std::array<float, 2>> pointer_position) {
    if (grab_timer(state.grab, state.grab_at, state.elapsed, pointer_position, blob_view(state))) {
        // The position is present here because the inner timer returns true only after checking
        // it.
        begin_drag(state, now, (*pointer_position)[1]);
    }
}

// ---- dynamics -------------------------------------------------------------------------------------

bool step_pull(GrabState& grab, float dt, bool transition_under_way) {
    const bool was_grabbing = grab.grabbing;
    // A grab held while the scenes are blending is dropped here. This step then runs the free
    // spring.
    if (grab.grabbing && transition_under_way) grab.grabbing = false;

    if (grab.grabbing) {
        const float a = approach(kPullFollowRate, dt);
        const Vec3 next = grab.pull + (grab.pull_target - grab.pull) * a;
        // The velocity is the finite difference of this step, so on release the spring starts with
        // the hand's speed. The dt floor keeps a zero step from dividing by zero.
        grab.pull_velocity = (next - grab.pull) * (1.0f / std::max(dt, 0.001f));
        grab.pull = next;
        grab.heat += (1.0f - grab.heat) * approach(kHeatRiseRate, dt);
        return false;
    }

    // Semi-implicit Euler: the velocity first, then the position with the new velocity.
    const Vec3 force = grab.pull * -kSpringStiffness - grab.pull_velocity * kSpringDamping;
    grab.pull_velocity = grab.pull_velocity + force * dt;
    grab.pull = grab.pull + grab.pull_velocity * dt;
    grab.heat += (0.0f - grab.heat) * approach(kHeatDecayRate, dt);
    // The step that drops a grab for a transition still reports no slow follow, because the grab
    // was held at its start.
    return !was_grabbing;
}

void step_grab(SceneState& state, float dt) {
    // Only a strictly partial blend counts: at 0 or 1 a single scene is shown.
    const bool transition_under_way = state.transition > 0.0 && state.transition < 1.0;
    if (step_pull(state.grab, dt, transition_under_way)) follow_pointer_slow(state, dt);
}

// ---- outputs --------------------------------------------------------------------------------------

orvane::Cursor grab_cursor(const GrabState& grab, bool primary_held) {
    return grab.pressed && primary_held ? orvane::Cursor::Grabbing : orvane::Cursor::Grab;
}

}  // namespace squelm
