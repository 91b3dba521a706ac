// Grab, pull and poke through the scene's frame step: presses routed between grab and scroll drag,
// the click rule, pull retargeting and its soft limit, the spring after a release, a transition
// dropping the grab, the simulated press of `--grab`, the cursor and the `Look` rows. `Host` runs
// the frame step in the application's order with the grab in its places; a settled pick is set
// on the state as the readback leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/scene/grab.h"
#include "src/scene/scene_state.h"

namespace squelm {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kCentreX = 720, kCentreY = 450;

Vec3 operator*(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

struct Host {
    Host() : state(initial_scene_state(SceneOptions{}, false)) {
        frame();  // the interactive scene's slot is rendered once: the blob can be touched
    }

    SceneState state;
    orvane::Input input;
    orvane::WindowRequests requests;
    orvane::Viewport viewport{.logical_width = 1440, .logical_height = 900, .width = 1440, .height = 900, .scale = 1};
    double time = 1.0;
    bool over_overlay = false;  // every point lies in an interactive region of the overlay

    void frame(float dt = kDt) {
        handle_events(state, input.pointer_events, viewport, [this](float, float) { return over_overlay; });
        grab_timer(state, time, input.pointer_inside ? std::optional(input.pointer_position) : std::nullopt);
        apply_keys(state, input, requests);
        apply_wheel(state, input, viewport.logical_height, false);
        requests.cursor = grab_cursor(state.grab, input.left_down);
        dt = clamp_delta(dt);
        advance_clock(state, dt);
        integrate_scroll(state, dt);
        apply_pinned_scroll(state);
        update_transition(state);
        smooth_pointer(state, dt);
        step_grab(state, dt);
        assign_slots(state);
        update_active_entries(state, dt, scene_target_size(viewport, render_base(state), state.adaptive_scale.scale));
        for (uint32_t i = 0; i < state.active_count; ++i) note_temporal_pass(state.slots[state.active[i].slot]);
        finish_frame(state);
        orvane::end_frame(input);
        time += dt;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    const CameraState& camera() const { return state.slots[blob_view(state)->slot].camera; }

    // The last completed pick: a hit on the blob's near side, or the background.
    void pick(bool hit) {
        state.grab.pick_valid = hit;
        if (hit) state.grab.picked_point = normalize(camera().eye) * 0.6f;
    }

    // A pick hit, the pointer at the middle, and a primary press taken by one frame: a grab.
    void press_on_blob() {
        pick(true);
        move(kCentreX, kCentreY);
        button(orvane::PointerButton::Left, true);
        frame();
    }

    void move(float x, float y) { orvane::pointer_move(input, x, y, time); }
    void button(orvane::PointerButton b, bool pressed) { orvane::button(input, b, pressed, time); }
    void key(const char* name) { orvane::key(input, orvane::named_key(name), {}, true, false); }
};

// ---- presses --------------------------------------------------------------------------------------

TEST(GrabPress, RoutedBetweenGrabAndScrollDrag) {
    using orvane::PointerButton;
    struct Case {
        const char* name;
        PointerButton button;
        bool touch;
        bool pick_hit;
        bool over_overlay;
        bool grabs;
        bool drags;
        bool pressed;
    } cases[] = {
        {"mouse on the blob", PointerButton::Left, false, true, false, true, false, true},
        {"mouse, last pick missed", PointerButton::Left, false, false, false, false, true, true},
        {"touch on the blob", PointerButton::Left, true, true, false, false, true, true},
        {"inside an overlay region", PointerButton::Left, false, true, true, false, false, false},
        {"right button", PointerButton::Right, false, true, false, false, false, false},
        {"middle button", PointerButton::Middle, false, true, false, false, false, false},
        {"back button", PointerButton::Back, false, true, false, false, false, false},
        {"forward button", PointerButton::Forward, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.pick(c.pick_hit);
        host.over_overlay = c.over_overlay;
        if (c.touch) {
            orvane::touch(host.input, 1, orvane::TouchPhase::Started, kCentreX, kCentreY, host.time);
        } else {
            host.move(kCentreX, kCentreY);
            host.button(c.button, true);
        }
        host.frame();
        EXPECT_EQ(host.state.grab.grabbing, c.grabs);
        EXPECT_EQ(host.state.scroll_dragging, c.drags);
        EXPECT_EQ(host.state.grab.pressed, c.pressed);
        if (c.grabs) {
            EXPECT_EQ(host.state.grab.grab_point, host.state.grab.picked_point);
            // The drag plane faces the camera: its normal points from the eye to the origin.
            const Vec3 toward_origin = normalize(Vec3{} - host.camera().eye);
            EXPECT_NEAR(dot(host.state.grab.grab_normal, toward_origin), 1.0f, 1e-5f);
        }
    }
}

TEST(GrabPress, OtherButtonsLeaveAGrabOrAScrollDragAlone) {
    using orvane::PointerButton;
    for (const bool on_blob : {true, false}) {
        SCOPED_TRACE(on_blob ? "grab" : "scroll drag");
        Host host;
        host.pick(on_blob);
        host.move(kCentreX, kCentreY);
        host.button(PointerButton::Left, true);
        host.frame();
        for (PointerButton other :
             {PointerButton::Right, PointerButton::Middle, PointerButton::Back, PointerButton::Forward}) {
            host.button(other, true);
            host.button(other, false);
            host.frame();
        }
        EXPECT_TRUE(host.state.grab.pressed);
        EXPECT_EQ(host.state.grab.grabbing, on_blob);
        EXPECT_EQ(host.state.scroll_dragging, !on_blob);
        EXPECT_EQ(host.state.grab.heat > 0.0f, on_blob);  // no poke on a drag either
    }
}

TEST(GrabPress, OnlyTheInteractiveScenesRenderedSlotCanBeGrabbed) {
    // Before any frame no slot has been rendered: a press over a "hit" still scrolls.
    SceneState state = initial_scene_state(SceneOptions{}, false);
    state.grab.pick_valid = true;
    EXPECT_FALSE(blob_view(state).has_value());
    const orvane::PointerEvent down{.time = 1,
                                    .x = kCentreX,
                                    .y = kCentreY,
                                    .kind = orvane::PointerKind::Down,
                                    .button = orvane::PointerButton::Left};
    handle_events(state, std::span(&down, 1), orvane::Viewport{.logical_width = 1440, .logical_height = 900}, {});
    EXPECT_FALSE(state.grab.grabbing);
    EXPECT_TRUE(state.scroll_dragging);

    // Once rendered, a target rebuild makes the slot unrendered again until its next frame.
    Host host;
    ASSERT_TRUE(blob_view(host.state).has_value());
    invalidate_histories(host.state);
    EXPECT_FALSE(blob_view(host.state).has_value());
    EXPECT_FALSE(pick_slot(host.state).has_value());
}

TEST(GrabPress, TheNextSettledPickFlipsWhatAPressDoes) {
    Host host;
    host.pick(false);
    host.move(kCentreX, kCentreY);
    host.button(orvane::PointerButton::Left, true);
    host.frame();
    EXPECT_TRUE(host.state.scroll_dragging);
    host.button(orvane::PointerButton::Left, false);
    host.frame();

    host.pick(true);
    host.button(orvane::PointerButton::Left, true);
    host.frame();
    EXPECT_TRUE(host.state.grab.grabbing);
    EXPECT_FALSE(host.state.scroll_dragging);
}

// ---- clicks ---------------------------------------------------------------------------------------

TEST(GrabClick, QuickStillClicksOnTheBlobPoke) {
    struct Case {
        const char* name;
        double held;   // seconds between press and release
        float dx, dy;  // pixels between them
        bool pick_hit;
        bool pokes;
    } cases[] = {
        {"quick and still", 0.1, 0, 0, true, true},
        {"just under the time limit", 0.44, 0, 0, true, true},
        {"slow", 0.5, 0, 0, true, false},
        {"moved just under 8 px", 0.1, 7.9f, 0, true, true},
        {"moved 8 px", 0.1, 0, -8, true, false},
        {"diagonal, 7.1 px", 0.1, 5, 5, true, true},
        {"diagonal, 8.5 px", 0.1, 6, -6, true, false},  // under 8 on each axis, not together
        {"over the background", 0.1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.pick(c.pick_hit);
        const double scroll_before = host.state.scroll_target;
        host.move(kCentreX, kCentreY);
        host.button(orvane::PointerButton::Left, true);
        host.frame();
        host.time += c.held - kDt;  // the frame advanced the clock by one step already
        host.move(kCentreX + c.dx, kCentreY + c.dy);
        host.button(orvane::PointerButton::Left, false);
        const Vec3 eye = host.camera().eye;
        host.frame(0.0f);  // a still frame: the poke's values as it left them

        const GrabState& grab = host.state.grab;
        EXPECT_FALSE(grab.pressed);
        EXPECT_FALSE(grab.grabbing);
        EXPECT_FALSE(host.state.scroll_dragging);
        // A click never scrolls by itself.
        EXPECT_EQ(host.state.scroll_target, scroll_before);
        if (c.pokes) {
            EXPECT_EQ(grab.heat, 1.0f);
            EXPECT_EQ(grab.pull, Vec3{});
            EXPECT_EQ(grab.grab_point, grab.picked_point);
            EXPECT_NEAR(length(grab.pull_velocity), kPokeSpeed, 1e-5f);
            // Into the jelly: away from the camera.
            EXPECT_NEAR(dot(normalize(grab.pull_velocity), normalize(grab.picked_point - eye)), 1.0f, 1e-5f);
        } else {
            EXPECT_LT(grab.heat, 0.5f);
            EXPECT_LT(length(grab.pull_velocity), kPokeSpeed * 0.5f);
        }
    }
}

TEST(GrabClick, APokeWobblesAndSettles) {
    Host host;
    host.press_on_blob();
    host.button(orvane::PointerButton::Left, false);
    host.frame(0.0f);
    ASSERT_EQ(host.state.grab.heat, 1.0f);

    float deepest = 0;
    for (int i = 0; i < 30; ++i) {
        host.frame();
        deepest = std::max(deepest, length(host.state.grab.pull));
    }
    EXPECT_GT(deepest, 0.05f);  // knocked in ...
    host.frames(240);
    EXPECT_LT(length(host.state.grab.pull), 1e-3f);  // ... and back at rest
    EXPECT_LT(host.state.grab.heat, 0.01f);
}

// ---- dragging and pulling -------------------------------------------------------------------------

TEST(GrabDrag, ADragFromTheBlobNeverScrolls) {
    Host host;
    host.pick(true);
    const double scroll_before = host.state.scroll_target;
    host.move(kCentreX, kCentreY);
    host.button(orvane::PointerButton::Left, true);
    host.frame();
    // Up, off the window and back down, as a scroll drag would go.
    for (float i = 1; i <= 40; ++i) {
        host.move(kCentreX + 5.0f * i, kCentreY - 60.0f * i);
        host.frame();
        EXPECT_FALSE(host.state.scroll_dragging);
        EXPECT_EQ(host.requests.cursor, orvane::Cursor::Grabbing);
    }
    host.move(kCentreX, kCentreY + 400);
    host.button(orvane::PointerButton::Left, false);
    host.frames(60);
    EXPECT_EQ(host.state.scroll_target, scroll_before);
    EXPECT_EQ(host.state.scroll, scroll_before);
    EXPECT_EQ(host.requests.cursor, orvane::Cursor::Grab);
}

TEST(GrabDrag, AShortPullFollowsThePointer) {
    Host host;
    host.press_on_blob();
    const Mat4 view_projection = host.camera().view_projection;  // the camera the move is retargeted with
    host.move(kCentreX + 24, kCentreY - 10);
    host.frame();

    // The pulled point sits on the pointer's ray (the back-off slides along it), so it projects
    // back under the pointer; the soft limit barely shortens a short pull.
    const GrabState& grab = host.state.grab;
    const Vec3 pulled = grab.grab_point + grab.pull_target;
    const Vec4 clip = transform(view_projection, {pulled.x, pulled.y, pulled.z, 1});
    const float x = (kCentreX + 24) / 1440 * 2 - 1;
    const float y = 1 - (kCentreY - 10) / 900 * 2;
    EXPECT_NEAR(clip.x / clip.w, x, 2e-3f);
    EXPECT_NEAR(clip.y / clip.w, y, 2e-3f);
    EXPECT_GT(length(grab.pull_target), 0.01f);
    EXPECT_LT(length(grab.pull_target), 0.2f);
    // Backed off toward the viewer.
    EXPECT_GT(dot(grab.pull_target, Vec3{} - grab.grab_normal), 0.0f);
    // The pull itself is on its way: one frame of the follow rate.
    EXPECT_NEAR(length(grab.pull), length(grab.pull_target) * (1 - std::exp(-18.0f * kDt)), 1e-4f);
    EXPECT_GT(grab.heat, 0.0f);
}

TEST(GrabDrag, PullLengthApproachesButNeverExceedsTheSoftLimit) {
    Host host;
    host.press_on_blob();
    // Saturated lengths round to the limit give or take a float's last bit.
    const float limit = kPullSoftLimit * (1 + 1e-6f);
    float previous_target = 0;
    for (int i = 1; i <= 200; ++i) {
        // Further and further out, far past the window's edge.
        host.move(kCentreX + 40.0f * static_cast<float>(i * i), kCentreY - 10.0f * static_cast<float>(i));
        host.frame();
        const float target = length(host.state.grab.pull_target);
        EXPECT_LE(target, limit);
        EXPECT_LE(length(host.state.grab.pull), limit);
        EXPECT_GE(target, previous_target - 1e-4f) << "frame " << i;
        previous_target = target;
    }
    EXPECT_GT(length(host.state.grab.pull), kPullSoftLimit - 0.02f);
}

TEST(GrabDrag, PullTargetSoftLimitByDistance) {
    // A grab on the origin seen from +z at 2.5 (horizontal half-angle tangent 0.55); pointers on
    // the x axis. Lengths worked by hand: the plane hit h = 2.5 x 0.55 x ndc, backed off toward
    // the viewer by 0.6 h along the ray, then the soft limit 1.4 tanh(L / 1.4).
    const Vec3 eye{0, 0, 2.5f};
    const Mat4 projection = jittered_projection(kWideFov, 1.6f, 0, 0);
    const Mat4 inverse_view_projection = inverse(multiply(projection, look_at(eye)));
    GrabState grab;
    grab.grab_normal = {0, 0, -1};
    struct Case {
        float ndc_x;
        float length;
        float tolerance;
    } cases[] = {
        {0.0f, 0.0f, 1e-5f},   {0.05f, 0.080f, 0.005f},                       // short: barely limited
        {0.5f, 0.648f, 0.02f}, {3.0f, 1.31f, 0.02f},    {1e3f, 1.4f, 1e-3f},  // saturated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ndc_x);
        const Vec3 target = pull_target_at(grab, inverse_view_projection, {c.ndc_x, 0});
        EXPECT_NEAR(length(target), c.length, c.tolerance);
        EXPECT_NEAR(target.y, 0.0f, 1e-4f);
        if (c.ndc_x > 0) {
            EXPECT_GT(target.x, 0.0f);
            EXPECT_GT(target.z, 0.0f);  // toward the viewer
        }
    }
}

// ---- release and dynamics -------------------------------------------------------------------------

TEST(GrabSpring, AReleasedPullOfLengthOneOvershootsAndRingsForAboutASecond) {
    // Undamped pulsation sqrt(140) = 11.8 rad/s, damping ratio 5 / (2 sqrt 140) = 0.21: the first
    // swing past rest reaches about exp(-0.21 pi / sqrt(1 - 0.21^2)) = 0.51, and the envelope
    // decays as exp(-2.5 t).
    GrabState grab;
    grab.pull = {1, 0, 0};
    grab.heat = 1;
    std::vector<float> x;
    for (int i = 0; i < 180; ++i) {
        EXPECT_TRUE(step_pull(grab, kDt, false));
        x.push_back(grab.pull.x);
    }
    const auto deepest = std::min_element(x.begin(), x.begin() + 60);
    EXPECT_LT(*deepest, -0.4f);
    EXPECT_GT(*deepest, -0.6f);
    EXPECT_NEAR(static_cast<float>(deepest - x.begin() + 1) * kDt, 0.27f, 0.04f);  // half a period of 2 pi / 11.5

    int crossings = 0;
    for (size_t i = 1; i < 60; ++i) crossings += (x[i - 1] > 0) != (x[i] > 0);
    EXPECT_GE(crossings, 3);

    auto swing = [&](int from, int to) {
        float most = 0;
        for (int i = from; i < to; ++i) most = std::max(most, std::abs(x[i]));
        return most;
    };
    EXPECT_GT(swing(54, 72), 0.02f);  // still visible around one second
    EXPECT_LT(swing(54, 72), 0.15f);
    EXPECT_LT(swing(150, 180), 0.005f);  // gone by 2.5 s
    EXPECT_EQ(grab.pull.y, 0.0f);
    EXPECT_NEAR(grab.heat, std::exp(-1.5f * 3.0f), 1e-3f);
}

TEST(GrabSpring, ReleasingAHeldPullLetsItSpringBack) {
    Host host;
    host.press_on_blob();
    host.move(kCentreX + 300, kCentreY);
    host.frames(60);
    const float held = length(host.state.grab.pull);
    ASSERT_GT(held, 0.3f);
    EXPECT_GT(host.state.grab.heat, 0.9f);
    const Vec3 grab_point = host.state.grab.grab_point;

    host.button(orvane::PointerButton::Left, false);
    host.frame();
    EXPECT_FALSE(host.state.grab.grabbing);
    host.frames(180);
    EXPECT_LT(length(host.state.grab.pull), 0.01f * held);
    // The point stays, so the surface relaxes around where it was held.
    EXPECT_EQ(host.state.grab.grab_point, grab_point);

    // Grabbed again mid-swing: the new grab takes over from where the pull is, with no jump.
    host.button(orvane::PointerButton::Left, true);
    host.frame();
    host.move(kCentreX + 310, kCentreY);
    host.frames(20);
    host.button(orvane::PointerButton::Left, false);
    host.frames(3);
    const Vec3 swinging = host.state.grab.pull;
    ASSERT_GT(length(swinging), 0.05f);
    host.button(orvane::PointerButton::Left, true);
    host.frame(0.0f);
    EXPECT_TRUE(host.state.grab.grabbing);
    EXPECT_EQ(host.state.grab.pull_target, swinging);
}

TEST(GrabSpring, ASceneTransitionDropsTheGrab) {
    Host host;
    host.press_on_blob();
    host.move(kCentreX + 300, kCentreY);
    host.frames(30);
    ASSERT_TRUE(host.state.grab.grabbing);
    const float held = length(host.state.grab.pull);

    host.key("ArrowDown");
    int frames = 0;
    while (host.state.grab.grabbing && frames < 120) {
        host.frame();
        ++frames;
    }
    EXPECT_FALSE(host.state.grab.grabbing);
    EXPECT_GT(host.state.transition, 0.0);
    EXPECT_LT(host.state.transition, 1.0);
    // The button is still down, and still the pull springs back.
    host.move(kCentreX + 310, kCentreY);
    host.frames(150);
    EXPECT_LT(length(host.state.grab.pull), 0.05f * held);
}

TEST(GrabSpring, HeldPullFollowsItsTargetAndHoldsTheSlowPointer) {
    GrabState grab;
    grab.grabbing = true;
    grab.pull_target = {0.5f, 0, 0};
    EXPECT_FALSE(step_pull(grab, 0.02f, false));
    const float a = 1 - std::exp(-18.0f * 0.02f);
    EXPECT_NEAR(grab.pull.x, 0.5f * a, 1e-6f);
    EXPECT_NEAR(grab.pull_velocity.x, 0.5f * a / 0.02f, 1e-4f);
    EXPECT_NEAR(grab.heat, 1 - std::exp(-6.0f * 0.02f), 1e-6f);

    // A zero step keeps the velocity finite.
    EXPECT_FALSE(step_pull(grab, 0.0f, false));
    EXPECT_TRUE(std::isfinite(grab.pull_velocity.x));

    // During a transition: dropped, sprung this very step, slow pointer still held this once.
    const Vec3 before = grab.pull;
    EXPECT_FALSE(step_pull(grab, 0.02f, true));
    EXPECT_FALSE(grab.grabbing);
    EXPECT_LT(grab.pull.x, before.x);
    EXPECT_TRUE(step_pull(grab, 0.02f, true));
}

// ---- the simulated press --------------------------------------------------------------------------

TEST(GrabTimer, PressesOnceWhenDueAndThePointerIsKnown) {
    struct Case {
        const char* name;
        double elapsed;
        bool pointer_known;
        bool pick_hit;
        bool fires;
        bool grabs;
    } cases[] = {
        {"not yet", 0.9, true, true, false, false},
        {"due, pointer unknown", 1.0, false, true, false, false},
        {"due over the blob", 1.0, true, true, true, true},
        {"late over the background", 2.5, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.pick(c.pick_hit);
        host.state.grab_at = 1.0;
        host.state.elapsed = c.elapsed;
        const std::optional<std::array<float, 2>> pointer =
            c.pointer_known ? std::optional(std::array<float, 2>{kCentreX, 300}) : std::nullopt;
        grab_timer(host.state, 7.0, pointer);
        EXPECT_EQ(host.state.grab_at.has_value(), !c.fires);
        EXPECT_EQ(host.state.grab.pressed, c.fires);
        EXPECT_EQ(host.state.grab.grabbing, c.grabs);
        EXPECT_EQ(host.state.scroll_dragging, c.fires && !c.grabs);
        if (c.fires) {
            EXPECT_EQ(host.state.grab.press_time, c.elapsed);
            EXPECT_EQ(host.state.grab.press_position, (std::array<float, 2>{kCentreX, 300}));
        }
        if (c.fires && !c.grabs) {
            EXPECT_EQ(host.state.last_drag_time, 7.0);
            EXPECT_EQ(host.state.last_drag_y, 300.0);
        }
        // Never twice.
        grab_timer(host.state, 8.0, pointer);
        host.state.grab.pressed = false;
        grab_timer(host.state, 9.0, pointer);
        EXPECT_EQ(host.state.grab.pressed, false);
    }
}

// ---- outputs --------------------------------------------------------------------------------------

TEST(GrabOutputs, CursorAndLookRows) {
    GrabState grab;
    EXPECT_EQ(grab_cursor(grab, false), orvane::Cursor::Grab);
    EXPECT_EQ(grab_cursor(grab, true), orvane::Cursor::Grab);  // held, but no press tracked here
    grab.pressed = true;
    EXPECT_EQ(grab_cursor(grab, false), orvane::Cursor::Grab);
    EXPECT_EQ(grab_cursor(grab, true), orvane::Cursor::Grabbing);

    grab.grab_point = {0.1f, -0.2f, 0.3f};
    grab.pull = {0.4f, 0.5f, -0.6f};
    grab.heat = 0.7f;
    const GrabRows rows = grab_rows(grab, true);
    EXPECT_EQ(rows.grab, (Vec4{0.1f, -0.2f, 0.3f, 0.3f}));
    EXPECT_EQ(rows.pull, (Vec4{0.4f, 0.5f, -0.6f, 0.7f}));
    const GrabRows other = grab_rows(grab, false);
    EXPECT_EQ(other.grab, Vec4{});
    EXPECT_EQ(other.pull, Vec4{});
}

TEST(GrabOutputs, PicksRunWhileThePointerMovesAndNotDuringAGrab) {
    Host host;
    EXPECT_FALSE(pick_slot(host.state).has_value());  // the pointer has not moved (idle 10 s)
    host.move(kCentreX, kCentreY);
    host.frame();
    EXPECT_EQ(pick_slot(host.state), blob_view(host.state)->slot);
    host.frames(61);  // a second at rest
    EXPECT_FALSE(pick_slot(host.state).has_value());

    host.pick(true);
    host.move(kCentreX + 1, kCentreY);
    host.button(orvane::PointerButton::Left, true);
    host.frame();
    EXPECT_FALSE(pick_slot(host.state).has_value());
}

}  // namespace
}  // namespace squelm
