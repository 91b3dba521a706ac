// The scene's frame step on the CPU, one step function at a time: options, scroll inputs and
// integrator, the ring, the transition and slot assignment, the scene targets' size (and what a
// render-scale change does to the histories) and the per-slot uniform values. The order the application runs them in is tested through the
// application itself (squelm_app_test.cpp); here each test runs only the steps its behaviour needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/scene/grab.h"
#include "src/scene/scene_state.h"

namespace squelm {
namespace {

SceneOptions options_from(std::vector<std::string> words) {
    words.insert(words.begin(), "squelm");
    return parse_scene_options(words);
}

constexpr float kFrame = 1.0f / 60.0f;

// A scene with the input and requests a host hands its update, and a 1440 x 900 window at scale 2.
struct Host {
    explicit Host(std::vector<std::string> words = {}) : state(initial_scene_state(options_from(words), false)) {}

    SceneState state;
    orvane::Input input;
    orvane::WindowRequests requests;
    orvane::Viewport viewport{.logical_width = 1440, .logical_height = 900, .width = 2880, .height = 1800, .scale = 2};

    void press(std::string_view name, bool repeat = false) {
        const orvane::Key k = name.size() == 1 && name != " " ? orvane::character_key(name) : orvane::named_key(name);
        orvane::key(input, k, name.size() == 1 ? name : std::string_view{}, true, repeat);
    }
    // The frame's keys act, and the frame's input is over.
    void keys() {
        apply_keys(state, input, requests);
        orvane::end_frame(input);
    }
    // The integrator over `frames` frames, then the scenes the position shows.
    void scroll_for(int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) integrate_scroll(state, dt);
        update_transition(state);
    }
    // The life of the slots over one rendered frame: the transition picks the scenes, they get their
    // slots and uniform values, each rendered one records its temporal pass, and the frame ends.
    void render_slots(float dt = kFrame, std::array<uint32_t, 2> target = {2016, 1260}) {
        update_transition(state);
        assign_slots(state);
        update_active_entries(state, dt, target);
        for (uint32_t i = 0; i < state.active_count; ++i) note_temporal_pass(state.slots[state.active[i].slot]);
        finish_frame(state);
    }
    // The pointer's side of one frame: its events, smoothing, the camera's slow follow, the frame's end.
    void pointer_frame(float dt = kFrame) {
        handle_events(state, input.pointer_events, viewport, {});
        smooth_pointer(state, dt);
        follow_pointer_slow(state, dt);
        finish_frame(state);
        orvane::end_frame(input);
    }

    std::vector<uint32_t> active_scenes() const {
        std::vector<uint32_t> scenes;
        for (uint32_t i = 0; i < state.active_count; ++i) scenes.push_back(state.active[i].scene);
        return scenes;
    }
};

// ---- options --------------------------------------------------------------------------------------
TEST(SceneOptions, StartPositionFromSceneAndScroll) {
    struct Case {
        std::vector<std::string> words;
        double scroll;
        bool pinned;
    } cases[] = {
        {{}, 0, false},
        {{"--scene", "9"}, 0, false},
        {{"--scene", "-1"}, 0, false},
        {{"--scene", "x"}, 0, false},
        {{"--scene", "+3"}, 3, false},
        {{"--scene", "8"}, 8, false},
        {{"--scene"}, 0, false},  // no value
        {{"--scroll", "2.5"}, 2.5, true},
        {{"--scene", "4", "--scroll", "-1"}, -1, true},   // --scroll wins
        {{"--scroll", "nan", "--scene", "5"}, 5, false},  // a position must be a number of scenes
        {{"--scroll", "inf"}, 0, false},
    };
    for (const Case& c : cases) {
        const SceneState state = initial_scene_state(options_from(c.words), false);
        EXPECT_EQ(state.scroll, c.scroll) << testing::PrintToString(c.words);
        EXPECT_EQ(state.scroll_target, c.scroll);
        EXPECT_EQ(state.pinned_scroll.has_value(), c.pinned);
    }
}

TEST(SceneOptions, RenderOverrideTurnsAdaptiveScalingOff) {
    struct Case {
        std::vector<std::string> words;
        std::optional<float> render;
    } cases[] = {
        {{}, std::nullopt},
        {{"--render", "0.5"}, 0.5f},
        {{"--render", "1.25"}, 1.25f},
        {{"--render", "0"}, std::nullopt},
        {{"--render", "-0.5"}, std::nullopt},
        {{"--render", "x"}, std::nullopt},
        {{"--render", "inf"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const SceneState state = initial_scene_state(options_from(c.words), false);
        EXPECT_EQ(state.render_override, c.render) << testing::PrintToString(c.words);
        EXPECT_EQ(state.adaptive_scale.enabled, !c.render.has_value());
        EXPECT_EQ(render_base(state), c.render.value_or(0.7f));
    }
    EXPECT_EQ(options_from({"--grab", "1.5"}).grab, 1.5);
}

TEST(SceneOptions, InitialValues) {
    const SceneState state = initial_scene_state(options_from({"--scene", "2"}), true);
    EXPECT_EQ(state.current_scene, 2u);
    EXPECT_EQ(state.next_scene, 3u);
    EXPECT_EQ(state.adaptive_scale.scale, 1.0f);
    EXPECT_EQ(state.adaptive_scale.average_delta, 1.0f / 60.0f);
    EXPECT_EQ(state.pointer_idle, 10.0f);
    EXPECT_FALSE(state.interactive_scene);
    EXPECT_FALSE(state.slots[0].has_scene);
    EXPECT_FALSE(state.slots[1].has_scene);
    EXPECT_TRUE(state.fullscreen_requested);
}

// ---- scroll position and the ring -----------------------------------------------------------------
TEST(SceneScroll, PinnedScrollHoldsAFrozenWipe) {
    Host host({"--scroll", "2.5"});
    update_transition(host.state);
    EXPECT_EQ(host.state.current_scene, 2u);
    EXPECT_EQ(host.state.next_scene, 3u);
    EXPECT_DOUBLE_EQ(host.state.transition, 0.5);
    EXPECT_FLOAT_EQ(wipe_amount(host.state), 0.5f);

    // Whatever the inputs did to the target and the velocity, the pin puts everything back.
    host.press("ArrowDown");
    host.keys();
    host.state.scroll_velocity = 3;
    for (int i = 0; i < 120; ++i) {
        integrate_scroll(host.state, kFrame);
        apply_pinned_scroll(host.state);
    }
    update_transition(host.state);
    EXPECT_EQ(host.state.scroll, 2.5);
    EXPECT_EQ(host.state.scroll_target, 2.5);
    EXPECT_EQ(host.state.scroll_velocity, 0.0);
    EXPECT_DOUBLE_EQ(host.state.transition, 0.5);
}

TEST(SceneScroll, NegativePositionsWrapAroundTheRing) {
    Host host({"--scroll", "-1"});
    update_transition(host.state);
    EXPECT_EQ(host.state.current_scene, 8u);
    EXPECT_EQ(palette(host.state.current_scene).name, "Gold");
    EXPECT_EQ(host.state.next_scene, 0u);
    EXPECT_EQ(host.state.transition, 0.0);
}

TEST(SceneScroll, SteppingPastGoldReachesVioletAndBack) {
    Host host({"--scene", "8"});
    host.press("ArrowDown");
    host.keys();
    host.scroll_for(240);
    EXPECT_EQ(host.state.scroll, 9.0);  // settled exactly
    EXPECT_EQ(host.state.current_scene, 0u);

    host.press("ArrowUp");
    host.keys();
    host.scroll_for(1);
    host.press("ArrowUp");
    host.keys();
    host.scroll_for(240);
    EXPECT_EQ(host.state.scroll, 7.0);
    EXPECT_EQ(host.state.current_scene, 7u);
}

TEST(SceneScroll, KeysStepFromTheNearestScene) {
    struct Case {
        double target;
        std::vector<std::string> keys;
        bool shift;
        double expected;
    } cases[] = {
        {2.4, {"ArrowDown"}, false, 3},
        {2.6, {"PageDown"}, false, 4},
        {2.6, {"PageUp"}, false, 2},
        {-0.4, {"ArrowUp"}, false, -1},
        {5, {" "}, false, 6},
        {5, {" "}, true, 4},
        {5, {"ArrowDown", "PageDown"}, false, 7},  // two keys, two steps
        {5, {"ArrowDown", "ArrowUp"}, false, 5},
        {5, {"ArrowLeft", "Enter", "j"}, false, 5},
    };
    for (const Case& c : cases) {
        Host host;
        host.state.scroll_target = c.target;
        host.state.scroll_velocity = 2;
        host.state.scroll_idle = 1;
        host.input.shift = c.shift;
        for (const std::string& k : c.keys) host.press(k);
        apply_keys(host.state, host.input, host.requests);
        EXPECT_EQ(host.state.scroll_target, c.expected) << testing::PrintToString(c.keys);
        if (c.expected != c.target) {
            EXPECT_EQ(host.state.scroll_velocity, 0.0);
            EXPECT_EQ(host.state.scroll_idle, 0.0);
        }
    }
}

TEST(SceneScroll, AKeyActsOncePerFrameWhetherPressedOrRepeated) {
    Host host;
    host.press("ArrowDown");
    host.press("ArrowDown", true);
    host.press("ArrowDown", true);
    apply_keys(host.state, host.input, host.requests);
    EXPECT_EQ(host.state.scroll_target, 1.0);

    Host repeated;
    repeated.press("PageDown", true);
    apply_keys(repeated.state, repeated.input, repeated.requests);
    EXPECT_EQ(repeated.state.scroll_target, 1.0);
}

TEST(SceneScroll, FullscreenKeyTogglesWhatWasLastRequested) {
    Host host;
    host.press("f");
    host.keys();
    EXPECT_EQ(host.requests.fullscreen, orvane::FullscreenRequest::On);
    host.requests.fullscreen = orvane::FullscreenRequest::None;  // the host applied it

    host.press("f");
    host.keys();
    EXPECT_EQ(host.requests.fullscreen, orvane::FullscreenRequest::Off);

    // Escape left fullscreen in the host; the next "f" goes back in.
    host.press("f");
    host.keys();
    host.press("Escape");
    host.keys();
    host.press("f");
    host.keys();
    EXPECT_EQ(host.requests.fullscreen, orvane::FullscreenRequest::On);
    EXPECT_EQ(host.state.scroll_target, 0.0);  // no scrolling from these keys

    Host started_fullscreen;
    started_fullscreen.state = initial_scene_state({}, true);
    started_fullscreen.press("f");
    started_fullscreen.keys();
    EXPECT_EQ(started_fullscreen.requests.fullscreen, orvane::FullscreenRequest::Off);
}

TEST(SceneScroll, WheelScalesByViewportHeightUnlessControlOrLink) {
    struct Case {
        bool control, over_link;
        float height;
        double expected;
    } cases[] = {
        {false, false, 900, 99.0 / 990.0},
        {true, false, 900, 0},
        {false, true, 900, 0},
        {false, false, 0, 99.0 / 1.1},  // a zero-height window divides by 1
    };
    for (const Case& c : cases) {
        SceneState state = initial_scene_state({}, false);
        state.scroll_velocity = 3;
        orvane::Input input;
        input.wheel_delta[1] = 99;
        input.control = c.control;
        apply_wheel(state, input, c.height, c.over_link);
        EXPECT_DOUBLE_EQ(state.scroll_target, c.expected);
        EXPECT_EQ(state.scroll_velocity, c.expected == 0 ? 3.0 : 0.0);
    }
}

TEST(SceneScroll, SceneButtonsTakeTheShortWayRound) {
    struct Case {
        double target;
        uint32_t k;
        double expected;
    } cases[] = {
        {0, 4, 4},                // four ahead: forward
        {0, 5, -4},               // five ahead: back four
        {0, 0, 0},   {7, 2, 11},  // across the seam
        {9.4, 8, 8},              // 9.4 is scene 0 of the second lap
        {-1, 0, 0},  {2.6, 3, 3},
    };
    for (const Case& c : cases) {
        SceneState state = initial_scene_state({}, false);
        state.scroll_target = c.target;
        click_scene_button(state, c.k);
        EXPECT_EQ(state.scroll_target, c.expected) << c.target << " -> " << c.k;
    }
}

TEST(SceneScroll, IntegratorSnapsToAWholeScene) {
    Host host;
    host.state.scroll_target = 2.3;
    host.state.scroll = 2.3;
    host.scroll_for(9);
    EXPECT_EQ(host.state.scroll_target, 2.3);  // resting shorter than 0.16 s
    host.scroll_for(3);
    EXPECT_LT(host.state.scroll_target, 2.3);
    host.scroll_for(600);
    EXPECT_EQ(host.state.scroll_target, 2.0);
    EXPECT_EQ(host.state.scroll, 2.0);

    // A fling coasts, then still settles on a whole scene.
    host.state.scroll_velocity = 4;
    host.scroll_for(1);
    EXPECT_GT(host.state.scroll_target, 2.05);
    host.scroll_for(900);
    EXPECT_EQ(host.state.scroll_target, std::floor(host.state.scroll_target));
    EXPECT_EQ(host.state.scroll, host.state.scroll_target);
    EXPECT_GE(host.state.scroll_target, 3.0);
}

TEST(SceneDrag, MovesTheTargetAndFlingsOnQuickRelease) {
    Host host;
    orvane::pointer_move(host.input, 700, 500, 1.00);
    orvane::button(host.input, orvane::PointerButton::Left, true, 1.00);
    orvane::pointer_move(host.input, 700, 455, 1.05);
    orvane::pointer_move(host.input, 700, 410, 1.10);
    handle_events(host.state, host.input.pointer_events, host.viewport, {});
    EXPECT_TRUE(host.state.scroll_dragging);
    EXPECT_NEAR(host.state.scroll_target, 90.0 / 900.0 * 1.4, 1e-12);
    EXPECT_GT(host.state.scroll_velocity, 0.0);
    orvane::end_frame(host.input);

    orvane::button(host.input, orvane::PointerButton::Left, false, 1.12);
    handle_events(host.state, host.input.pointer_events, host.viewport, {});
    EXPECT_FALSE(host.state.scroll_dragging);
    EXPECT_GT(host.state.scroll_velocity, 0.0);
    EXPECT_LE(host.state.scroll_velocity, 6.0);
}

TEST(SceneDrag, RestBeforeReleaseThrowsNothingAndSpeedIsCapped) {
    SceneState state = initial_scene_state({}, false);
    begin_drag(state, 0.0, 800);
    drag_move(state, 0.01, 0, 900);  // a violent flick
    EXPECT_GT(state.scroll_velocity, 6.0);
    end_drag(state, 0.02);
    EXPECT_EQ(state.scroll_velocity, 6.0);

    begin_drag(state, 1.0, 800);
    drag_move(state, 1.01, 700, 900);
    end_drag(state, 1.2);
    EXPECT_EQ(state.scroll_velocity, 0.0);

    // Moves in the same instant count as 1 ms apart.
    begin_drag(state, 2.0, 500);
    drag_move(state, 2.0, 491, 900);
    EXPECT_TRUE(std::isfinite(state.scroll_velocity));
}

TEST(SceneDrag, OnlyThePrimaryButtonDrags) {
    Host host;
    orvane::pointer_move(host.input, 700, 500, 1.00);
    orvane::button(host.input, orvane::PointerButton::Right, true, 1.00);
    orvane::pointer_move(host.input, 700, 300, 1.05);
    handle_events(host.state, host.input.pointer_events, host.viewport, {});
    EXPECT_FALSE(host.state.scroll_dragging);
    EXPECT_EQ(host.state.scroll_target, 0.0);
}

// The application clamps its delta before any step sees it (squelm_app_test.cpp checks that a long
// frame renders like the clamped one).
TEST(SceneStep, DeltaIsClampedToFiftyMilliseconds) {
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f}, {kFrame, kFrame}, {0.05f, 0.05f}, {0.5f, 0.05f}, {30.0f, 0.05f}};
    for (auto [delta, clamped] : cases) EXPECT_EQ(clamp_delta(delta), clamped) << delta;
}

// ---- transition and slots -------------------------------------------------------------------------
TEST(SceneSlots, FractionDecidesWhichScenesRender) {
    Host early({"--scroll", "3.1"});
    for (int i = 0; i < 3; ++i) early.render_slots();
    EXPECT_EQ(early.active_scenes(), std::vector<uint32_t>{3});
    EXPECT_EQ(wipe_amount(early.state), 0.0f);

    Host late({"--scroll", "3.9"});
    for (int i = 0; i < 3; ++i) late.render_slots();
    EXPECT_EQ(late.active_scenes(), std::vector<uint32_t>{4});
    EXPECT_EQ(wipe_amount(late.state), 0.0f);  // the next scene is fully in
    EXPECT_NEAR(late.state.active[0].offset, -0.1, 1e-12);

    Host middle({"--scroll", "3.4"});
    middle.render_slots();  // frame 0: both are new
    EXPECT_EQ(middle.active_scenes(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(middle.state.active[0].slot, 0u);
    EXPECT_EQ(middle.state.active[1].slot, 1u);
    EXPECT_NEAR(middle.state.active[0].offset, 0.4, 1e-12);
    EXPECT_NEAR(middle.state.active[1].offset, -0.6, 1e-12);
    middle.render_slots();  // frame 1: odd, the next scene
    EXPECT_EQ(middle.active_scenes(), std::vector<uint32_t>{4});
    middle.render_slots();
    EXPECT_EQ(middle.active_scenes(), std::vector<uint32_t>{3});
    middle.render_slots();
    EXPECT_EQ(middle.active_scenes(), std::vector<uint32_t>{4});
}

TEST(SceneSlots, HeldScenesKeepTheirSlotsAndNewOnesTakeTheFreeOne) {
    Host host({"--scene", "3"});
    host.render_slots();
    EXPECT_EQ(host.state.slots[0].scene, 3u);
    EXPECT_TRUE(host.state.slots[0].rendered);

    // Into the transition: scene 4 gets slot 1 and renders alone (slot 0 already has a history).
    host.state.scroll = 3.5;
    host.render_slots();
    EXPECT_EQ(host.active_scenes(), std::vector<uint32_t>{4});
    EXPECT_EQ(host.state.slots[1].scene, 4u);

    // Across to 4.5: scene 4 stays in slot 1, scene 5 replaces scene 3 in slot 0.
    host.state.scroll = 4.5;
    host.render_slots();
    EXPECT_EQ(host.state.slots[1].scene, 4u);
    EXPECT_EQ(host.state.slots[0].scene, 5u);
    EXPECT_EQ(host.active_scenes(), std::vector<uint32_t>{5});

    // Backwards to 2.5: both scenes are new; current first into slot 0.
    host.state.scroll = 2.5;
    host.render_slots();
    EXPECT_EQ(host.state.slots[0].scene, 2u);
    EXPECT_EQ(host.state.slots[1].scene, 3u);
    EXPECT_EQ(host.active_scenes(), (std::vector<uint32_t>{2, 3}));
}

TEST(SceneSlots, AssignmentResetsCameraAndHistory) {
    SceneState state = initial_scene_state({}, false);
    state.slots[0] = {};
    state.slots[0].has_scene = true;
    state.slots[0].scene = 6;
    state.slots[0].camera.has_previous = true;
    state.slots[0].rendered = state.slots[0].history_valid = true;
    state.scroll = 0;
    update_transition(state);
    assign_slots(state);
    ASSERT_EQ(state.active_count, 1u);
    EXPECT_EQ(state.active[0].slot, 0u);
    EXPECT_EQ(state.slots[0].scene, 0u);
    EXPECT_FALSE(state.slots[0].camera.has_previous);
    EXPECT_FALSE(state.slots[0].rendered);
    EXPECT_FALSE(state.slots[0].history_valid);
}

TEST(SceneSlots, RebuiltTargetsRenderBothScenesAgain) {
    Host host({"--scroll", "1.5"});
    for (int i = 0; i < 4; ++i) host.render_slots();
    ASSERT_EQ(host.state.active_count, 1u);  // alternating by now

    // A resize rebuilds the targets: histories are gone, so both render on the next frame.
    invalidate_histories(host.state);
    EXPECT_FALSE(host.state.slots[0].history_written);
    host.render_slots();
    EXPECT_EQ(host.active_scenes(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(host.state.slots[0].blend.value(), (Vec4{0.88f, 0, 0, 0}));
    host.render_slots();
    EXPECT_EQ(host.state.active_count, 1u);
    EXPECT_EQ(host.state.slots[host.state.active[0].slot].blend.value().y, 1.0f);
}

TEST(SceneSlots, TemporalPassesAlternateHistories) {
    SceneSlot slot;
    note_temporal_pass(slot);
    EXPECT_EQ(slot.last_history, 0u);
    EXPECT_EQ(slot.history_index, 1u);
    EXPECT_TRUE(slot.history_written && slot.rendered && slot.history_valid);
    note_temporal_pass(slot);
    EXPECT_EQ(slot.last_history, 1u);
    EXPECT_EQ(slot.history_index, 0u);
}

// ---- pointer --------------------------------------------------------------------------------------
TEST(ScenePointer, MovesLeaveAndActivity) {
    Host host;
    orvane::pointer_move(host.input, 1080, 225, 0.0);  // NDC (0.5, 0.5)
    host.pointer_frame();
    EXPECT_EQ(host.state.pointer_target, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(host.state.pointer_motion[0], 0.5f * 0.85f);  // decays after the frame
    EXPECT_GT(host.state.pointer_smoothed[0], 0.0f);
    EXPECT_LT(host.state.pointer_slow[0], host.state.pointer_smoothed[0]);  // the camera lags more

    for (int i = 0; i < 60; ++i) host.pointer_frame();
    EXPECT_GT(host.state.pointer_activity, 0.6f);
    EXPECT_NEAR(host.state.pointer_smoothed[0], 0.5f, 1e-3);

    orvane::pointer_leave(host.input, 1.0);
    host.pointer_frame();
    EXPECT_GT(host.state.pointer_idle, 10.0f);
    for (int i = 0; i < 300; ++i) host.pointer_frame();
    EXPECT_LT(host.state.pointer_activity, 0.01f);
}

// ---- render scale and targets -----------------------------------------------------------------------
TEST(SceneRenderScale, SlowRunShrinksAndDropsHistories) {
    Host host;
    // A shrink rebuilds the targets, which drops the histories, as the application does.
    auto frame = [&](float dt) {
        const bool rebuilt = adapt_render_scale(host.state.adaptive_scale, host.state.frame_counter, dt, dt, true);
        if (rebuilt) invalidate_histories(host.state);
        host.render_slots(dt);
        return rebuilt;
    };
    for (int i = 0; i < 30; ++i) frame(kFrame);
    int rebuilds = 0;
    for (int i = 0; i < 200; ++i) {
        const bool rebuilt = frame(0.04f);
        rebuilds += rebuilt;
        // The frame after a rebuild blends nothing from the old history.
        EXPECT_EQ(host.state.slots[0].blend.value().y, rebuilt ? 0.0f : 1.0f) << i;
    }
    EXPECT_GE(rebuilds, 2);
    EXPECT_LT(host.state.adaptive_scale.scale, 0.85f);
}

TEST(SceneRenderScale, TargetSize) {
    const orvane::Viewport viewport{.logical_width = 1440, .logical_height = 900, .width = 2880, .height = 1800};
    EXPECT_EQ(scene_target_size(viewport, 0.7f, 1.0f), (std::array<uint32_t, 2>{2016, 1260}));
    EXPECT_EQ(scene_target_size(viewport, 0.7f, 0.45f), (std::array<uint32_t, 2>{907, 567}));
    EXPECT_EQ(scene_target_size(viewport, 0.5f, 1.0f), (std::array<uint32_t, 2>{1440, 900}));
    const orvane::Viewport tiny{.width = 1, .height = 1};
    EXPECT_EQ(scene_target_size(tiny, 0.7f, 0.45f), (std::array<uint32_t, 2>{1, 1}));
    // Far beyond any texture: the largest size there is, not an overflowing conversion.
    EXPECT_EQ(scene_target_size(viewport, 1e30f, 1.0f), (std::array<uint32_t, 2>{4294967295u, 4294967295u}));
}

TEST(SceneRenderScale, BaseFitsTheDeviceLargestTexture) {
    struct Case {
        const char* name;
        std::array<uint32_t, 2> render_size;
        float base;
        uint32_t max_side;
        std::array<uint32_t, 2> expected;  // the targets at the fitted base, render scale 1
    };
    const Case cases[] = {
        {"the default base fits", {2880, 1800}, 0.7f, 8192, {2016, 1260}},
        {"a base just fitting stays", {320, 200}, 25.6f, 8192, {8192, 5120}},
        {"a large base shrinks to the widest side", {320, 200}, 80, 8192, {8192, 5120}},
        {"the tall side decides", {200, 320}, 80, 8192, {5120, 8192}},
        {"odd sizes never round past the limit", {3, 7}, 1e30f, 16384, {7022, 16384}},
        {"one pixel", {1, 1}, 3e38f, 8192, {8192, 8192}},
    };
    for (const Case& c : cases) {
        const orvane::Viewport viewport{.width = c.render_size[0], .height = c.render_size[1]};
        const float fitted = fit_render_base(viewport, c.base, c.max_side);
        EXPECT_LE(fitted, c.base) << c.name;
        EXPECT_EQ(scene_target_size(viewport, fitted, 1.0f), c.expected) << c.name;
        // The adaptive scale only ever shrinks below 1, so it stays within the limit too.
        for (float scale : {0.45f, 0.85f, 0.99999994f}) {
            const auto size = scene_target_size(viewport, fitted, scale);
            EXPECT_LE(std::max(size[0], size[1]), c.max_side) << c.name << " at " << scale;
        }
    }
}

// The memory bound: the base that keeps the targets' bytes within the budget, as high as it can be.
TEST(RenderBase, LoweredToKeepTheTargetsWithinTheMemoryBudget) {
    const orvane::Viewport viewport{.width = 320, .height = 200};
    // Bytes as the targets take them: whole pixels, a fixed cost on top.
    const auto bytes = [&](float base) {
        const auto size = scene_target_size(viewport, base, 1.0f);
        return 70.0 * size[0] * size[1] + 4096.0;
    };
    struct Case {
        const char* name;
        float base;
        double budget;
    } cases[] = {
        {"no budget known", 80, 0},
        {"within it", 2, 1e9},
        {"far over it (the issue's 80x)", 80, 1.5 * 1073741824.0},
        {"just over it", 4, 70.0 * 1280 * 800},
        {"a budget below one pixel's worth", 80, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float fitted = fit_render_base_to_budget(c.base, c.budget, bytes);
        if (c.budget <= 0 || bytes(c.base) <= c.budget) {
            EXPECT_EQ(fitted, c.base);
            continue;
        }
        EXPECT_LT(fitted, c.base);
        EXPECT_GE(fitted, 0.0f);
        if (bytes(0) > c.budget) continue;  // nothing fits: as small as it goes
        EXPECT_LE(bytes(fitted), c.budget);
        EXPECT_GT(bytes(fitted * 1.02f), c.budget) << "not lowered more than it had to be";
    }
}

// ---- per-entry uniforms ---------------------------------------------------------------------------
TEST(SceneUniforms, EntryValuesAndGrowth) {
    Host host({"--scene", "2"});
    for (int i = 0; i < 200; ++i) {  // the growth ramp completes after 3.2 s
        advance_clock(host.state, 0.02f);
        host.render_slots(0.02f);
    }
    const SceneSlot& slot = host.state.slots[0];
    ASSERT_EQ(slot.scene, 2u);

    const Look& look = slot.look.value();
    EXPECT_EQ(look.background, linear_color(kPalettes[2].background));
    EXPECT_EQ(look.crust, linear_color(kPalettes[2].crust));
    EXPECT_EQ(look.glow, linear_color(kPalettes[2].glow));
    EXPECT_EQ(look.sheen, linear_color(kPalettes[2].sheen));
    EXPECT_EQ(look.state, (Vec4{1.0f, 4.0f, 0, 0}));
    EXPECT_EQ(look.grab, (Vec4{0, 0, 0, kGrabRadius}));  // the interactive scene before any grab
    EXPECT_EQ(look.pull, Vec4{});

    const Frame& frame = slot.frame.value();
    EXPECT_FLOAT_EQ(frame.time.x, 4.0f);
    EXPECT_EQ(frame.time.y, 0.02f);
    EXPECT_EQ(frame.time.z, 199.0f);  // the counter before this frame's increment
    EXPECT_FLOAT_EQ(frame.time.w, 2016.0f / 1260.0f);
    EXPECT_EQ(frame.jitter.z, 1.0f);
    EXPECT_EQ(frame.resolution.x, 2016.0f);
    EXPECT_EQ(slot.blend.value(), (Vec4{0.88f, 1, 0, 0}));
    EXPECT_EQ(host.state.interactive_scene, 2u);
}

TEST(SceneUniforms, GrabRowsOnlyForTheInteractiveScene) {
    Host host({"--scroll", "0.7"});  // Y > 0.5: the incoming scene is the interactive one
    host.state.grab.grab_point = {0.1f, 0.2f, 0.3f};
    host.state.grab.pull = {0.4f, 0.5f, 0.6f};
    host.state.grab.heat = 0.7f;
    host.render_slots();  // first frame: no interactive scene
    EXPECT_EQ(host.state.slots[1].look.value().grab, Vec4{});
    host.render_slots();
    host.render_slots();
    ASSERT_EQ(host.state.interactive_scene, 1u);
    EXPECT_EQ(host.state.slots[1].look.value().grab, (Vec4{0.1f, 0.2f, 0.3f, 0.3f}));
    EXPECT_EQ(host.state.slots[1].look.value().pull, (Vec4{0.4f, 0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(host.state.slots[0].look.value().grab, Vec4{});
    EXPECT_EQ(host.state.slots[0].look.value().pull, Vec4{});
}

TEST(SceneUniforms, GrowthRampAndScrollAway) {
    SceneState state = initial_scene_state({}, false);
    EXPECT_EQ(scene_growth(state, 0.0), 0.0f);
    state.growth_ramp = 1;
    struct Case {
        double offset;
        float growth;
    } cases[] = {{0.0, 1.0f}, {0.1, 1.0f}, {-0.1, 1.0f}, {0.525, 0.5f}, {-0.95, 0.0f}, {1.0, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(scene_growth(state, c.offset), c.growth, 1e-6) << c.offset;
    state.growth_ramp = 0.5f;
    EXPECT_FLOAT_EQ(scene_growth(state, 0.0), 0.5f);
}

}  // namespace
}  // namespace squelm
