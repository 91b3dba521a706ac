// Ambient play on the CPU: the pointer's path, the gesture timetable, the hand's aim on the blob's
// bounding sphere, and the scene cycle. Nothing here reads the GPU or the wall clock.
#include "src/ambient/ambient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/scene/grab.h"
#include "src/scene/options.h"
#include "src/scene/palette.h"

namespace squelm {

namespace {

constexpr double kMaxAmbientStep = 0.25;  // seconds: a stall does not skip a gesture's middle
constexpr double kFirstGesture = 3.0;     // the first hand arrives this early in the film
constexpr double kApproach = 1.2;         // seconds for the pointer to reach the blob
constexpr double kSettle = 1.0;           // seconds back onto the wandering path
constexpr double kGentleChange = 2.0;     // seconds a scene change takes with reduced motion

struct Pace {
    double period;  // seconds from one gesture to the next
    double hold;    // seconds a pull is held
    float reach;    // NDC units the pull drags the pointer
    float poke;     // share of a person's poke speed
    double wander;  // speed of the wandering path
};

Pace pace(bool reduced_motion) {
    if (reduced_motion) return {.period = 16.0, .hold = 2.4, .reach = 0.22f, .poke = 0.4f, .wander = 0.5};
    return {.period = 8.0, .hold = 1.8, .reach = 0.45f, .poke = 1.0f, .wander = 1.0};
}

// A fixed scramble of a gesture's number, so the gestures vary and every run sees the same ones.
uint64_t scramble(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

std::array<float, 2> mix(std::array<float, 2> a, std::array<float, 2> b, double t) {
    const auto f = static_cast<float>(t);
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
}


// Where the hand's pointer is during `gesture` at `clock` (before blending with the wander).
std::array<float, 2> hand_at(const Gesture& gesture, double clock, std::array<float, 2> aim,
                             std::array<float, 2> centre) {
    if (gesture.kind == GestureKind::poke || clock < gesture.act) return aim;
    std::array<float, 2> out{aim[0] - centre[0], aim[1] - centre[1]};
    const float l = std::hypot(out[0], out[1]);
    out = l > 1e-4f ? std::array{out[0] / l, out[1] / l} : std::array{0.0f, 1.0f};
    const auto drag = static_cast<float>(smooth(gesture.act, gesture.release, clock)) * gesture.reach;
    return {aim[0] + out[0] * drag, aim[1] + out[1] * drag};
}

// How much of the pointer the hand has: rises on the way in, falls once it has let go.
double hand_weight(const Gesture& gesture, double clock) {
    return smooth(gesture.start, gesture.act, clock) * (1.0 - smooth(gesture.release, gesture.done, clock));
}

void let_go(AmbientState& ambient, SceneState& state) {
    if (ambient.holding) state.grab.grabbing = false;
    ambient.holding = false;
}

// The next scene: at once as keys do, or with reduced motion along a slow ramp.
void change_scene(AmbientState& ambient, SceneState& state, bool reduced_motion) {
    const double from = std::floor(state.scroll_target + 0.5);
    if (!reduced_motion) {
        const auto m = static_cast<int64_t>(from);
        const auto ring = static_cast<int64_t>(kSceneCount);
        click_scene_button(state, static_cast<uint32_t>(((m + 1) % ring + ring) % ring));
        return;
    }
    ambient.ramp_start = ambient.clock;
    ambient.ramp_from = from;
}

void follow_ramp(AmbientState& ambient, SceneState& state) {
    if (!ambient.ramp_start) return;
    const double t = smooth(0.0, kGentleChange, ambient.clock - *ambient.ramp_start);
    state.scroll_target = ambient.ramp_from + t;
    state.scroll_velocity = 0;
    state.scroll_idle = 0;
    if (t >= 1.0) ambient.ramp_start.reset();
}

}  // namespace

const CameraState* interactive_camera(const SceneState& state) {
    if (!state.interactive_scene) return nullptr;
    for (const SceneSlot& slot : state.slots) {
        if (slot.has_scene && slot.scene == *state.interactive_scene && slot.camera.has_previous) return &slot.camera;
    }
    return nullptr;
}

AmbientOptions parse_ambient_options(orvane::ArgList raw) {
    AmbientOptions options;
    options.ambient = orvane::option_given(raw, orvane::options::kAmbient);
    options.cycle = orvane::option_value<double>(raw, squelm::options::kCycle).value_or(options.cycle);
    return options;
}

std::optional<Gesture> gesture_at(double clock, bool reduced_motion) {
    if (clock < kFirstGesture) return std::nullopt;
    const Pace p = pace(reduced_motion);
    Gesture g;
    g.index = static_cast<int64_t>(std::floor((clock - kFirstGesture) / p.period));
    g.start = kFirstGesture + static_cast<double>(g.index) * p.period;
    g.act = g.start + kApproach;
    const uint64_t bits = scramble(static_cast<uint64_t>(g.index));
    // The first hand pulls; after that one gesture in three is a poke.
    g.kind = g.index > 0 && bits % 3 == 0 ? GestureKind::poke : GestureKind::pull;
    g.release = g.kind == GestureKind::pull ? g.act + p.hold : g.act;
    g.done = g.release + kSettle;
    if (clock >= g.done) return std::nullopt;
    g.angle = static_cast<float>(static_cast<double>((bits >> 8) % 3600) / 3600.0 * 2.0 * std::numbers::pi);
    g.reach = p.reach;
    return g;
}

std::array<float, 2> wander_at(double clock, bool reduced_motion) {
    const double a = clock * pace(reduced_motion).wander;
    return {static_cast<float>(0.32 * std::sin(0.21 * a + 0.4) + 0.12 * std::sin(0.53 * a + 1.9)),
            static_cast<float>(0.22 * std::sin(0.17 * a + 2.2) + 0.08 * std::sin(0.47 * a + 0.3))};
}

std::optional<Vec3> ray_hit_sphere(const Mat4& inverse_view_projection, std::array<float, 2> ndc, float radius) {
    const Vec3 origin = unproject(inverse_view_projection, ndc[0], ndc[1], 0.0f);
    const Vec3 toward = unproject(inverse_view_projection, ndc[0], ndc[1], 0.5f) - origin;
    if (!(length(toward) > 0.0f)) return std::nullopt;
    const Vec3 d = normalize(toward);
    const float b = dot(origin, d);
    const float c = dot(origin, origin) - radius * radius;
    const float h = b * b - c;
    if (!(h >= 0.0f)) return std::nullopt;
    const float t = -b - std::sqrt(h);
    if (t < 0.0f) return std::nullopt;
    return origin + d * t;
}

std::array<float, 2> project_to_ndc(const Mat4& view_projection, Vec3 point) {
    const Vec4 clip = transform(view_projection, Vec4{point.x, point.y, point.z, 1.0f});
    if (!(std::abs(clip.w) > 1e-6f)) return {0.0f, 0.0f};
    return {clip.x / clip.w, clip.y / clip.w};
}

Vec3 aim_point(const Gesture& gesture, Vec3 eye, float radius) {
    const Vec3 toward_eye = length(eye) > 0.0f ? normalize(eye) : Vec3{0, 0, 1};
    Vec3 right = cross(Vec3{0, 1, 0}, toward_eye);
    right = length(right) > 1e-4f ? normalize(right) : Vec3{1, 0, 0};
    const Vec3 up = cross(toward_eye, right);
    const Vec3 side = right * std::cos(gesture.angle) + up * std::sin(gesture.angle);
    // Well inside the outline as the camera sees it, so the ray through it meets the sphere.
    return normalize(toward_eye * 0.8f + side * 0.6f) * radius;
}

bool step_ambient(AmbientState& ambient, SceneState& state, const orvane::Viewport& viewport, double time,
                  float delta, bool reduced_motion, bool person_input) {
    if (person_input) {
        ambient.last_person = time;
        let_go(ambient, state);
        ambient.ramp_start.reset();
    }
    if (ambient.last_person && time - *ambient.last_person < kPersonQuietTime) return false;

    const double before = ambient.clock;
    ambient.clock += std::clamp(static_cast<double>(delta), 0.0, kMaxAmbientStep);
    const double now = ambient.clock;

    // The next scene every cycle.
    if (std::floor(now / ambient.cycle) > std::floor(before / ambient.cycle)) {
        let_go(ambient, state);
        change_scene(ambient, state, reduced_motion);
    }
    follow_ramp(ambient, state);

    // The pointer: its wandering path, taken over by the hand during a gesture.
    std::array<float, 2> pointer = wander_at(now, reduced_motion);
    const CameraState* camera = interactive_camera(state);
    const std::optional<Gesture> gesture = gesture_at(now, reduced_motion);
    if (gesture && camera) {
        const Vec3 aim = aim_point(*gesture, camera->eye, kBlobReach);
        const std::array<float, 2> aim_ndc = project_to_ndc(camera->steady_view_projection, aim);
        const std::array<float, 2> centre = project_to_ndc(camera->steady_view_projection, Vec3{});
        pointer = mix(pointer, hand_at(*gesture, now, aim_ndc, centre), hand_weight(*gesture, now));

        const bool transition_under_way = state.transition > 0.0 && state.transition < 1.0;
        if (before < gesture->act && now >= gesture->act && !transition_under_way && !state.grab.grabbing) {
            const Mat4 unproject_with = inverse(camera->steady_view_projection);
            const Vec3 hit = ray_hit_sphere(unproject_with, pointer, kBlobReach).value_or(aim);
            if (gesture->kind == GestureKind::pull) {
                state.grab.grabbing = true;
                state.grab.grab_point = hit;
                state.grab.grab_normal = length(camera->eye) > 0.0f ? normalize(Vec3{} - camera->eye) : Vec3{};
                state.grab.pull_target = state.grab.pull;
                ambient.holding = true;
            } else {
                state.grab.picked_point = hit;
                poke(state.grab, camera->eye);
                state.grab.pull_velocity = state.grab.pull_velocity * pace(reduced_motion).poke;
            }
        }
        if (ambient.holding && now >= gesture->release) let_go(ambient, state);
        if (ambient.holding && state.grab.grabbing) {
            state.grab.pull_target = pull_target_at(state.grab, inverse(camera->steady_view_projection), pointer);
        }
    } else {
        let_go(ambient, state);
    }
    if (!state.grab.grabbing) ambient.holding = false;

    const float w = std::max(viewport.logical_width, 1.0f);
    const float h = std::max(viewport.logical_height, 1.0f);
    pointer_moved(state, (pointer[0] + 1.0f) * 0.5f * w, (1.0f - pointer[1]) * 0.5f * h, w, h);
    return true;
}

}  // namespace squelm
