// Ambient play's pieces on the CPU: the hand's aim on the bounding sphere, the gesture timetable,
// and a whole run of the scene's frame step driven by it alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "src/ambient/ambient.h"
#include "src/scene/camera.h"
#include "src/scene/grab.h"
#include "src/scene/scene_state.h"

namespace squelm {
namespace {

// A camera at (0, 0, 3) looking at the origin, as the scene's own helpers build it.
Mat4 inverse_camera(Mat4& view_projection) {
    const Mat4 projection = jittered_projection(0.66f, 1.6f, 0.0f, 0.0f);
    view_projection = multiply(projection, look_at(Vec3{0, 0, 3}));
    return inverse(view_projection);
}

TEST(AmbientAim, RaysMeetTheSphereOnItsNearSideAndMissBesideIt) {
    Mat4 view_projection;
    const Mat4 inv = inverse_camera(view_projection);
    const std::optional<Vec3> centre = ray_hit_sphere(inv, {0.0f, 0.0f}, kBlobReach);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->z, kBlobReach, 1e-3f);
    EXPECT_FALSE(ray_hit_sphere(inv, {0.95f, 0.95f}, kBlobReach).has_value());

    // Every aim point of the first gestures projects to a pixel whose ray comes back to it.
    for (double clock = 3.0; clock < 200.0; clock += 1.0) {
        const std::optional<Gesture> g = gesture_at(clock, false);
        if (!g) continue;
        const Vec3 aim = aim_point(*g, Vec3{0, 0, 3}, kBlobReach);
        const std::optional<Vec3> hit = ray_hit_sphere(inv, project_to_ndc(view_projection, aim), kBlobReach);
        ASSERT_TRUE(hit.has_value()) << "gesture " << g->index;
        EXPECT_NEAR(length(Vec3{hit->x - aim.x, hit->y - aim.y, hit->z - aim.z}), 0.0f, 1e-3f);
    }
}

TEST(AmbientTimetable, FirstHandPullsEarlyAndReducedMotionGesturesLess) {
    const std::optional<Gesture> first = gesture_at(3.5, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->kind, GestureKind::pull);
    EXPECT_FALSE(gesture_at(1.0, false).has_value());

    auto count = [](bool reduced) {
        int n = 0;
        int64_t last = -1;
        for (double clock = 0; clock < 120.0; clock += 0.1) {
            if (auto g = gesture_at(clock, reduced); g && g->index != last) {
                ++n;
                last = g->index;
            }
        }
        return n;
    };
    EXPECT_LT(count(true), count(false));
    EXPECT_LT(gesture_at(3.5, true)->reach, first->reach);
}

// The scene's frame step without a GPU: the slots' cameras are evaluated, the hand plays.
struct AmbientRun {
    SceneState state = initial_scene_state(SceneOptions{}, false);
    AmbientState ambient;
    orvane::Viewport viewport{.logical_width = 320, .logical_height = 200, .width = 320, .height = 200, .scale = 1,
                              .rem = 16};
    double time = 0;
    bool reduced_motion = false;
    bool pulled = false;
    bool playing = false;  // what the last frame's ambient step said

    void frame(float delta, bool person = false) {
        time += delta;
        playing = step_ambient(ambient, state, viewport, time, delta, reduced_motion, person);
        const float dt = clamp_delta(delta);
        advance_clock(state, dt);
        integrate_scroll(state, dt);
        update_transition(state);
        smooth_pointer(state, dt);
        step_grab(state, dt);
        assign_slots(state);
        update_active_entries(state, dt, {320, 200});
        finish_frame(state);
        pulled = pulled || length(state.grab.pull) > 0.05f;
    }
};

TEST(AmbientPlay, PullsAStrandAndChangesSceneByItselfUntilAPersonTakesOver) {
    AmbientRun run;
    // The first hand takes hold at 4.2 s and lets go at 6 s, when the next scene comes.
    run.ambient.cycle = 6.0;
    for (int i = 0; i < 60 * 8; ++i) run.frame(1.0f / 60.0f);
    EXPECT_TRUE(run.pulled);
    EXPECT_EQ(run.state.current_scene, 1u);

    // A person acts: the hand lets go, and nothing moves the scenes for the next 20 s.
    run.frame(1.0f / 60.0f, true);
    EXPECT_FALSE(run.state.grab.grabbing);
    for (int i = 0; i < 10 * 19; ++i) run.frame(0.1f);
    EXPECT_EQ(run.state.current_scene, 1u);
    for (int i = 0; i < 10 * 10; ++i) run.frame(0.1f);
    EXPECT_EQ(run.state.current_scene, 2u);
}

TEST(AmbientPlay, AGentleSceneChangeAPersonInterruptsStaysCancelled) {
    AmbientRun run;
    run.reduced_motion = true;
    run.ambient.cycle = 6.0;
    // Half a second into the two-second ramp toward scene 1 that starts at 6 s.
    for (int i = 0; i < 60 * 6 + 30; ++i) run.frame(1.0f / 60.0f);
    ASSERT_TRUE(run.ambient.ramp_start.has_value());
    ASSERT_GT(run.state.scroll_target, 0.0);
    ASSERT_LT(run.state.scroll_target, 1.0);

    // The person goes back to the first scene; once play resumes, nothing pulls the view on toward
    // the old target (the next scene change is 5.5 s of play away).
    click_scene_button(run.state, 0);
    run.frame(1.0f / 60.0f, true);
    for (int i = 0; i < 10 * 20 + 1; ++i) run.frame(0.1f);
    ASSERT_TRUE(run.playing) << "play resumed";
    for (int i = 0; i < 10 * 3; ++i) {
        run.frame(0.1f);
        EXPECT_NEAR(run.state.scroll_target, 0.0, 1e-9) << "frame " << i << " after play resumed";
    }
    EXPECT_EQ(run.state.current_scene, 0u);
}

TEST(AmbientPlay, PlayResumesTwentySecondsAfterTheLatestInput) {
    struct Case {
        const char* name;
        std::vector<double> inputs;  // seconds when a person acts
        double resumes;              // play resumes between this and 0.2 s later
    };
    const Case cases[] = {
        {"one input", {1.0}, 21.0},
        {"a second input ten seconds on", {1.0, 11.0}, 31.0},
        {"inputs close together", {1.0, 1.5, 2.0}, 22.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmbientRun run;
        size_t next = 0;
        while (run.time < c.resumes + 0.3) {
            // Frames of a tenth of a second; an input lands on the frame that reaches its time.
            const bool person = next < c.inputs.size() && run.time + 0.1 >= c.inputs[next] - 1e-6;
            if (person) ++next;
            run.frame(0.1f, person);
            if (run.time > c.inputs.front() + 0.05 && run.time < c.resumes - 0.05) {
                ASSERT_FALSE(run.playing) << "at " << run.time << " s";
            }
        }
        EXPECT_TRUE(run.playing) << "at " << run.time << " s";
    }
}

}  // namespace
}  // namespace squelm
