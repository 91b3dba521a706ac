// Ambient play: the visual plays by itself. A slow wandering pointer, now and then an unseen hand
// that grabs the blob and pulls a strand out or pokes it, and the next scene every cycle. Everything
// is a function of the ambient clock, which runs on the frame deltas, so offscreen runs repeat
// exactly; where the hand takes hold is worked out here on the CPU, never from the depth pick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orvane/app/args.h"
#include "orvane/core/viewport.h"
#include "src/scene/camera.h"
#include "src/scene/scene_state.h"

namespace squelm {

inline constexpr double kDefaultCycle = 30.0;     // seconds between scenes
inline constexpr double kPersonQuietTime = 20.0;  // seconds after a person's last input before play resumes
inline constexpr float kBlobReach = 0.55f;        // radius of the sphere the hand aims at, world units

// --ambient and --cycle SECONDS (finite, above 0).
struct AmbientOptions {
    bool ambient = false;
    double cycle = kDefaultCycle;
};
AmbientOptions parse_ambient_options(orvane::ArgList raw);

struct AmbientState {
    double cycle = kDefaultCycle;
    double clock = 0;                    // seconds of ambient play so far
    std::optional<double> last_person;   // host time of a person's latest input
    bool holding = false;                // the hand holds a grab
    std::optional<double> ramp_start;    // a gentle scene change under way (reduced motion): its start
    double ramp_from = 0;                // and the scroll position it leaves
};

// One gesture of the hand: a pull or a poke, aimed at a direction around the blob's face.
enum class GestureKind : uint8_t { pull, poke };
struct Gesture {
    int64_t index = 0;
    double start = 0;    // ambient clock when the hand sets off toward the blob
    double act = 0;      // it takes hold (pull) or pokes
    double release = 0;  // it lets go (a poke lets go at once)
    double done = 0;     // the pointer is back on its wandering path
    GestureKind kind = GestureKind::pull;
    float angle = 0;      // around the blob as seen from the camera, radians
    float reach = 0;      // how far the pull drags the pointer, NDC units
};

// The camera of the slot showing the interactive scene, once it has drawn a frame; none before.
const CameraState* interactive_camera(const SceneState& state);

// The gesture whose time span holds `clock`, if any.
std::optional<Gesture> gesture_at(double clock, bool reduced_motion);

// The wandering pointer at `clock`, NDC.
std::array<float, 2> wander_at(double clock, bool reduced_motion);

// Where a ray through NDC (x, y) first meets the sphere of `radius` around the origin; none on a miss.
std::optional<Vec3> ray_hit_sphere(const Mat4& inverse_view_projection, std::array<float, 2> ndc, float radius);

// The NDC position of a world point under `view_projection`.
std::array<float, 2> project_to_ndc(const Mat4& view_projection, Vec3 point);

// The world point the hand of `gesture` aims at, seen from `eye`.
Vec3 aim_point(const Gesture& gesture, Vec3 eye, float radius);

// One frame of ambient play, in the frame step after the person's own input and before the scroll
// integrator. `person_input` says a person acted since the last frame: play stops at once (a grab
// the hand holds is let go) and resumes kPersonQuietTime after their last input. `delta` is the
// frame's unclamped delta (capped here at a quarter second), so a scene lasts --cycle seconds of
// wall time however slow the frames are. Returns whether the hand is playing this frame.
bool step_ambient(AmbientState& ambient, SceneState& state, const orvane::Viewport& viewport, double time,
                  float delta, bool reduced_motion, bool person_input);

}  // namespace squelm
