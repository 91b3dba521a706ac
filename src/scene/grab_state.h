// What a grab keeps between frames (the press, the grabbed point, the pull and its heat, the
// latest settled pick) and the grab and pull rows of `Look` it makes. The scene state holds one;
// the grab, pull and poke operations that change it are in grab.h.
#pragma once

#include <array>

#include "src/scene/camera.h"
#include "src/scene/uniforms.h"

namespace squelm {

inline constexpr float kGrabRadius = 0.3f;

// Grab, press and pick state. Only the storage lives here: the grab/pull dynamics and the depth
// pick fill it in. Until they do, everything stays zero and `Look`'s grab and pull rows carry
// zeros apart from the grab radius.
struct GrabState {
    bool grabbing = false;
    Vec3 grab_point;
    Vec3 grab_normal;
    Vec3 pull_target;
    Vec3 pull;
    Vec3 pull_velocity;
    float heat = 0;
    bool pressed = false;
    double press_time = 0;
    std::array<float, 2> press_position{};
    bool pick_valid = false;
    Vec3 picked_point;
};

// `Look`'s grab and pull rows: (grab point, grab radius) and (pull, heat) for the slot showing the
// interactive scene, zeros for any other.
struct GrabRows {
    Vec4 grab;
    Vec4 pull;
};
GrabRows grab_rows(const GrabState& grab, bool interactive);

}  // namespace squelm
