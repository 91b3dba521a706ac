// Link interaction without a device: hit tests, press and release pairing, keyboard focus,
// activation, hover from the real Input operations, and hover transitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/core/input.h"
#include "orvane/overlay/interaction.h"

namespace orvane {
namespace {

// Two links, A above B, each 100 x 20.
constexpr uint32_t kA = 1, kB = 2;
// A covers x 0–100 and y 0–20, and B covers y 40–60. The strip between them (for example y 30)
// hits nothing, which the cases below use as "off any link". Edges count only on the left and top,
// so y 20 is already outside A.
const HitRegion kRegionA{.id = kA, .height = 20, .width = 100, .x = 0, .y = 0};
const HitRegion kRegionB{.id = kB, .height = 20, .width = 100, .x = 0, .y = 40};

// An interaction whose last frame drew `regions`, with keyboard focus on.
Interaction drawn_last_frame(std::vector<HitRegion> regions) {
    // Each case starts from a fresh interaction, so no press, focus or widget state carries over
    // from an earlier case. Regions stored in `current` become hit-testable only through
    // `begin_frame`, as the first-time-drawn test shows. The second argument is the reduced-motion
    // flag, so normal durations apply. `focus_keys` is set because the keyboard cases expect Tab,
    // Escape, Enter and space to act.
    Interaction interaction;
    interaction.focus_keys = true;
    interaction.current = std::move(regions);
    begin_frame(interaction, false);
    return interaction;
}

// Records what activation asked the opener to open.
struct Opened {
    std::vector<std::string> urls;
    // The lambda captures `this`, so the `Opened` must outlive every call of the opener it
    // returns. Each call appends the URL, so the vector records both the order and the count of
    // opens.
    UrlOpener opener() {
        return [this](const std::string& url) { urls.push_back(url); };
    }
};

TEST(Interaction, HitTestTakesTheTopmostRegionAndExcludesFarEdges) {
    const HitRegion under{.id = 7, .height = 50, .width = 50, .x = 0, .y = 0};
    const HitRegion over{.id = 8, .height = 10, .width = 10, .x = 20, .y = 20};
    HitRegion inactive = over;
    inactive.id = 9;
    inactive.active = 0;
    const std::vector<HitRegion> regions{under, over, inactive};
    struct Case {
        float x, y;
        std::optional<uint32_t> expected;
    };
    // Region 8 spans x 20–30 and region 7 spans x 0–50. At (30, 25) only 7 still matches, because
    // 30 is region 8's excluded right edge. At (50, 10) neither matches. Among overlapping matches
    // the later entry in the list wins, and a region with `active` set to 0 is skipped even though
    // it has the same rectangle as 8.
    const Case cases[] = {
        {25, 25, 8},             // both match: the later one is on top; the inactive one never matches
        {5, 5, 7},               // only the lower one
        {0, 0, 7},               // left and top edges belong to the region
        {20, 20, 8},             //
        {30, 25, 7},             // right edge of the upper region is outside it
        {50, 10, std::nullopt},  // right edge of the lower one
        {10, 50, std::nullopt},  // bottom edge
        {-0.01f, 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hit_test(regions, c.x, c.y), c.expected) << c.x << "," << c.y;
    // An empty region list yields no hit instead of failing.
    EXPECT_EQ(hit_test({}, 1, 1), std::nullopt);
}

TEST(Interaction, PressAndReleaseActivateOnlyTheSameLink) {
    auto down = [](float x, float y, PointerButton b = PointerButton::Left) {
        return PointerEvent{.x = x, .y = y, .kind = PointerKind::Down, .button = b};
    };
    auto up = [](float x, float y, PointerButton b = PointerButton::Left) {
        return PointerEvent{.x = x, .y = y, .kind = PointerKind::Up, .button = b};
    };
    auto move = [](float x, float y) { return PointerEvent{.x = x, .y = y, .kind = PointerKind::Move}; };
    const PointerEvent cancel{.kind = PointerKind::Cancel};
    struct Case {
        const char* what;
        std::vector<PointerEvent> events;
        std::optional<uint32_t> activated;
    };
    // "click on A" releases at (90, 19), which is still inside A because x < 100 and y < 20.
    // Activation needs the press and release to land on the same link with the left button. Moving
    // away and back before the release still counts, while a cancel drops the press. A
    // right-button release neither activates nor ends a pending left press.
    const Case cases[] = {
        {"click on A", {down(10, 10), up(90, 19)}, kA},
        {"click on B", {down(10, 45), up(10, 45)}, kB},
        {"press on A, move off, release elsewhere", {down(10, 10), move(10, 30), up(10, 30)}, std::nullopt},
        {"press on A, move off and back, release on A", {down(10, 10), move(10, 30), up(10, 10)}, kA},
        {"press on A, release on B", {down(10, 10), up(10, 45)}, std::nullopt},
        {"press outside, release on A", {down(10, 30), up(10, 10)}, std::nullopt},
        {"press on A, cancel, release on A", {down(10, 10), cancel, up(10, 10)}, std::nullopt},
        {"right button click on A",
         {down(10, 10, PointerButton::Right), up(10, 10, PointerButton::Right)},
         std::nullopt},
        {"right release does not end a left press", {down(10, 10), up(10, 10, PointerButton::Right), up(10, 10)}, kA},
        {"release without a press", {up(10, 10)}, std::nullopt},
    };
    for (const Case& c : cases) {
        Interaction interaction = drawn_last_frame({kRegionA, kRegionB});
        Opened opened;
        for (const PointerEvent& event : c.events) pointer_event(interaction, event, opened.opener());
        EXPECT_EQ(interaction.activated, c.activated) << c.what;
        // Neither A nor B has a URL here, so every activation is only reported and the opener is
        // never called.
        EXPECT_TRUE(opened.urls.empty()) << c.what;
    }
}

TEST(Interaction, APressLastsAcrossFramesAndActivationOnlyForOne) {
    // A press recorded in one frame must survive `begin_frame` and pair with a release handled in
    // the next frame.
    Interaction interaction = drawn_last_frame({kRegionA});
    Input input;
    pointer_move(input, 10, 10, 0.0);
    button(input, PointerButton::Left, true, 0.0);
    handle_input(interaction, input, 0.0, {});
    end_frame(input);
    EXPECT_EQ(interaction.pressed, kA);

    // `current` is refilled before `begin_frame`, as in `drawn_last_frame`, so that A is still
    // hit-testable when the release is handled.
    interaction.current = {kRegionA};
    begin_frame(interaction, false);
    button(input, PointerButton::Left, false, 0.1);
    handle_input(interaction, input, 0.1, {});
    end_frame(input);
    EXPECT_EQ(interaction.activated, kA);
    EXPECT_EQ(interaction.pressed, std::nullopt);

    // Activation is reported for one frame only: the next `begin_frame` clears it.
    begin_frame(interaction, false);
    EXPECT_EQ(interaction.activated, std::nullopt);
}

TEST(Interaction, ActivatingALinkWithAUrlOpensItInsteadOfReportingIt) {
    Interaction interaction = drawn_last_frame({kRegionA, kRegionB});
    // `widget_state` returns the state for the id, creating it if needed. Giving B a URL makes
    // activation call the opener instead of setting `activated`. The press and release at (5, 45)
    // fall inside B (y 40–60).
    widget_state(interaction, kB).url = "https://example.org/a b";
    Opened opened;
    pointer_event(interaction, {.x = 5, .y = 45, .kind = PointerKind::Down, .button = PointerButton::Left},
                  opened.opener());
    pointer_event(interaction, {.x = 5, .y = 45, .kind = PointerKind::Up, .button = PointerButton::Left},
                  opened.opener());
    EXPECT_EQ(interaction.activated, std::nullopt);
    EXPECT_EQ(opened.urls, std::vector<std::string>{"https://example.org/a b"});
}

TEST(Interaction, KeyboardFocusCyclesInRecordingOrder) {
    // Recorded 3, 1, 3 (a link wrapped onto two lines), 2: the focus order is 3, 1, 2.
    auto region = [](uint32_t id, float y) { return HitRegion{.id = id, .height = 10, .width = 10, .x = 0, .y = y}; };
    // Region 3 appears twice, but its second entry does not add a stop to the focus order. A
    // focused id that is not among the drawn regions (99) behaves like no focus: Tab goes to the
    // first link and Shift+Tab to the last. With no regions at all, Tab leaves the current focus,
    // or the lack of one, unchanged.
    const std::vector<HitRegion> recorded{region(3, 0), region(1, 20), region(3, 40), region(2, 60)};
    struct Case {
        const char* what;
        std::vector<HitRegion> regions;
        std::optional<uint32_t> focus_before;
        const char* key;
        bool shift;
        std::optional<uint32_t> focus_after;
    };
    const Case cases[] = {
        {"Tab from no focus: the first", recorded, std::nullopt, "Tab", false, 3},
        {"Tab: the next", recorded, 3, "Tab", false, 1},
        {"Tab: past a repeated id", recorded, 1, "Tab", false, 2},
        {"Tab on the last wraps to the first", recorded, 2, "Tab", false, 3},
        {"Shift+Tab from no focus: the last", recorded, std::nullopt, "Tab", true, 2},
        {"Shift+Tab: the previous", recorded, 2, "Tab", true, 1},
        {"Shift+Tab on the first wraps to the last", recorded, 3, "Tab", true, 2},
        {"Tab from a link no longer drawn: the first", recorded, 99, "Tab", false, 3},
        {"Shift+Tab from a link no longer drawn: the last", recorded, 99, "Tab", true, 2},
        {"Tab with no links keeps the focus", {}, 5, "Tab", false, 5},
        {"Tab with no links and no focus", {}, std::nullopt, "Tab", false, std::nullopt},
        {"Escape clears", recorded, 1, "Escape", false, std::nullopt},
        {"other keys leave it", recorded, 1, "ArrowDown", false, 1},
    };
    for (const Case& c : cases) {
        Interaction interaction = drawn_last_frame(c.regions);
        interaction.focused = c.focus_before;
        Input input;
        // The case's shift flag is passed as the third modifier and the others stay false, so Tab
        // and Shift+Tab share one `key` call.
        modifiers(input, false, false, c.shift, false);
        key(input, named_key(c.key), "", true, false);
        handle_input(interaction, input, 0.0, {});
        EXPECT_EQ(interaction.focused, c.focus_after) << c.what;
    }
}

TEST(Interaction, FocusKeysNeedAFocusStyle) {
    Interaction interaction = drawn_last_frame({kRegionA});
    interaction.focus_keys = false;
    interaction.focused = kA;
    // `key_pressed` is called directly, bypassing `Input`. With `focus_keys` off, none of these
    // four keys moves, clears or activates the focus.
    for (const char* name : {"Tab", "Escape", "Enter", " "}) key_pressed(interaction, name, false, {});
    EXPECT_EQ(interaction.focused, kA);
    EXPECT_EQ(interaction.activated, std::nullopt);
}

TEST(Interaction, EnterAndSpaceActivateTheFocus) {
    struct Case {
        Key key;
        std::optional<uint32_t> focus;
        std::optional<uint32_t> activated;
        size_t opened;
    };
    // Enter and space on A report A. On B they call the opener once, because B has a URL, and
    // leave `activated` empty. Enter with no focus does nothing, and so does a character key such
    // as "a" on A.
    const Case cases[] = {
        {named_key("Enter"), kA, kA, 0},           {named_key(" "), kA, kA, 0},
        {named_key("Enter"), kB, std::nullopt, 1},  // B links to a URL
        {named_key(" "), kB, std::nullopt, 1},     {named_key("Enter"), std::nullopt, std::nullopt, 0},
        {character_key("a"), kA, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Interaction interaction = drawn_last_frame({kRegionA, kRegionB});
        widget_state(interaction, kB).url = "mailto:someone@example.org";
        interaction.focused = c.focus;
        Opened opened;
        Input input;
        key(input, c.key, "", true, false);
        handle_input(interaction, input, 0.0, opened.opener());
        EXPECT_EQ(interaction.activated, c.activated) << c.key.value;
        EXPECT_EQ(opened.urls.size(), c.opened) << c.key.value;
        // Activation by key never moves or clears the focus.
        EXPECT_EQ(interaction.focused, c.focus) << "activation keeps the focus";
    }
}

TEST(Interaction, APrimaryPressAnywhereClearsTheFocus) {
    // y 10 lies on A and y 30 lies in the gap. A left press clears keyboard focus in both places,
    // whereas the right press handled just before leaves it in place.
    for (float y : {10.0f, 30.0f}) {  // on a link and on nothing
        Interaction interaction = drawn_last_frame({kRegionA});
        interaction.focused = kA;
        Input input;
        pointer_move(input, 10, y, 0.0);
        button(input, PointerButton::Right, true, 0.0);
        handle_input(interaction, input, 0.0, {});
        EXPECT_EQ(interaction.focused, kA) << "a secondary press keeps it";
        button(input, PointerButton::Left, true, 0.0);
        handle_input(interaction, input, 0.0, {});
        EXPECT_EQ(interaction.focused, std::nullopt) << y;
    }
}

TEST(Interaction, ALinkDrawnForTheFirstTimeAnswersOnlyFromTheNextFrame) {
    Interaction interaction;
    Input input;
    pointer_move(input, 10, 10, 0.0);
    button(input, PointerButton::Left, true, 0.0);
    button(input, PointerButton::Left, false, 0.0);

    // No region is recorded yet when this input is handled, so neither hover nor activation can
    // land. A is pushed only afterwards, as drawing would do.
    begin_frame(interaction, false);
    handle_input(interaction, input, 0.0, {});
    interaction.current.push_back(kRegionA);  // drawn after input was handled
    EXPECT_EQ(interaction.hovered, std::nullopt);
    EXPECT_EQ(interaction.activated, std::nullopt);
    end_frame(input);

    // After this `begin_frame`, A from the previous frame is hit-testable, and a press and release
    // at 0.1 both hover and activate it.
    begin_frame(interaction, false);
    button(input, PointerButton::Left, true, 0.1);
    button(input, PointerButton::Left, false, 0.1);
    handle_input(interaction, input, 0.1, {});
    EXPECT_EQ(interaction.hovered, kA);
    EXPECT_EQ(interaction.activated, kA);
}

TEST(Interaction, OnlyAPresentMousePointerHovers) {
    struct Case {
        const char* what;
        void (*act)(Input&);
        std::optional<uint32_t> hovered;
    };
    const Case cases[] = {
        {"mouse over A", [](Input& in) { pointer_move(in, 10, 10, 0); }, kA},
        {"mouse over nothing", [](Input& in) { pointer_move(in, 10, 30, 0); }, std::nullopt},
        {"mouse left the window",
         [](Input& in) {
             pointer_move(in, 10, 10, 0);
             pointer_leave(in, 0);
         },
         std::nullopt},
        {"touch held on A", [](Input& in) { touch(in, 1, TouchPhase::Started, 10, 10, 0); }, std::nullopt},
        {"touch moved onto A",
         [](Input& in) {
             touch(in, 1, TouchPhase::Started, 10, 30, 0);
             touch(in, 1, TouchPhase::Moved, 10, 10, 0);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Interaction interaction = drawn_last_frame({kRegionA});
        // The hover is preset to A so that each case shows `handle_input` recomputing it rather
        // than keeping the previous frame's value. Touch never hovers, even when it is held or
        // moved onto A, and neither does a mouse that has left the window.
        interaction.hovered = kA;  // last frame's must not linger
        Input input;
        c.act(input);
        handle_input(interaction, input, 0.0, {});
        EXPECT_EQ(interaction.hovered, c.hovered) << c.what;
    }
}

TEST(Interaction, NewWidgetStatesTakeTheStylesEasingAndDuration) {
    struct Case {
        LinkStyle style;
        bool reduced;
        CubicBezier easing;
        float duration;
    };
    // With `underline(0.6, 0.01)` the duration is 0.6 normally and 0.01 under reduced motion.
    // `fade(0.3, 0.5, 0.02)` takes 0.3 and uses a different easing curve from the underline style.
    const Case cases[] = {
        {LinkStyle::underline(0.6f, 0.01f), false, {0.19f, 1.0f, 0.22f, 1.0f}, 0.6f},
        {LinkStyle::underline(0.6f, 0.01f), true, {0.19f, 1.0f, 0.22f, 1.0f}, 0.01f},
        {LinkStyle::fade(0.3f, 0.5f, 0.02f), false, {0.25f, 0.1f, 0.25f, 1.0f}, 0.3f},
    };
    for (const Case& c : cases) {
        Interaction interaction;
        interaction.link_style = c.style;
        begin_frame(interaction, c.reduced);
        // Id 4 is never drawn, so this call creates the state from the style alone: the value is 0
        // at time 0, the anchor is 1 and there is no URL.
        const WidgetState& state = widget_state(interaction, 4);
        EXPECT_EQ(state.transition.easing.x1, c.easing.x1);
        EXPECT_EQ(state.transition.easing.y1, c.easing.y1);
        EXPECT_EQ(state.transition.easing.x2, c.easing.x2);
        EXPECT_EQ(state.transition.easing.y2, c.easing.y2);
        EXPECT_EQ(state.transition.duration, c.duration);
        EXPECT_EQ(value(state.transition, 0.0), 0.0f);
        EXPECT_EQ(state.anchor, 1);
        EXPECT_FALSE(state.url);
    }
}

TEST(Interaction, HoverTransitionsRetargetOnlyWhenTheirTargetChanges) {
    Interaction interaction = drawn_last_frame({kRegionA, kRegionB});
    // Both states are created up front so that the reference taken below refers to a state that
    // already existed before the frames ran.
    widget_state(interaction, kA);
    widget_state(interaction, kB);
    Input input;
    auto frame = [&](double now) {
        interaction.current = {kRegionA, kRegionB};
        begin_frame(interaction, false);
        handle_input(interaction, input, now, {});
        end_frame(input);
    };
    pointer_move(input, 10, 10, 1.0);
    frame(1.0);
    // `a` is a reference, so every later check sees the same state being updated in place by each
    // frame.
    const WidgetState& a = interaction.widgets.at(kA);
    EXPECT_EQ(a.transition.to, 1.0f);
    EXPECT_EQ(a.transition.start, 1.0);
    EXPECT_EQ(a.anchor, 1);
    EXPECT_EQ(interaction.widgets.at(kB).transition.to, 0.0f);

    // Hover continues and the target is still 1, so `start` stays at 1.0 and the grow is not
    // restarted.
    frame(1.1);  // still hovered: the running transition is left alone
    EXPECT_EQ(a.transition.start, 1.0);

    // Leaving half way through the grow: retracts toward the right in less than the full time.
    pointer_move(input, 10, 30, 1.3);
    // Leaving at 1.3 is 0.3 s into a 0.6 s grow. The transition retargets to 0 with anchor 0 so
    // that it retracts toward the right, and restarts at 1.3 with a portion between 0 and 1. The
    // retract then lasts 0.6 × portion seconds, so the value is already 0 just after 1.3 + 0.6 ×
    // portion.
    frame(1.3);
    EXPECT_EQ(a.transition.to, 0.0f);
    EXPECT_EQ(a.anchor, 0);
    EXPECT_EQ(a.transition.start, 1.3);
    EXPECT_LT(a.transition.portion, 1.0f);
    EXPECT_GT(a.transition.portion, 0.0f);
    EXPECT_EQ(hover_value(interaction, kA, 1.3 + 0.6 * a.transition.portion + 1e-4), 0.0f);

    // Keyboard focus drives the same transition.
    interaction.focused = kB;
    // Only focus points at B and the pointer is over nothing, yet B's target becomes 1 with anchor
    // 1, just as hovering it would.
    frame(2.0);
    EXPECT_EQ(interaction.widgets.at(kB).transition.to, 1.0f);
    EXPECT_EQ(interaction.widgets.at(kB).anchor, 1);
}

TEST(Interaction, ReducedMotionUnderlineIsFullIn10Milliseconds) {
    Interaction interaction = drawn_last_frame({kRegionA});
    interaction.link_style = LinkStyle::underline(0.6f, 0.01f);
    // The state is created while reduced motion is off. The `begin_frame(…, true)` that follows
    // must still shorten its duration to the reduced 0.01.
    widget_state(interaction, kA);  // created before reduced motion came on
    interaction.current = {kRegionA};
    begin_frame(interaction, true);
    Input input;
    pointer_move(input, 10, 10, 5.0);
    handle_input(interaction, input, 5.0, {});
    EXPECT_EQ(interaction.widgets.at(kA).transition.duration, 0.01f);
    // At 5.005, half of the 10 ms after the hover at 5.0, the value is strictly between 0 and 1.
    // At 5.0101, just past the end, it is exactly 1.
    EXPECT_GT(hover_value(interaction, kA, 5.005), 0.0f);
    EXPECT_LT(hover_value(interaction, kA, 5.005), 1.0f);
    EXPECT_EQ(hover_value(interaction, kA, 5.0101), 1.0f);
    // An id that has no widget state reads as 0 instead of creating a transition.
    EXPECT_EQ(hover_value(interaction, 77, 5.0), 0.0f) << "an id never seen";
}

}  // namespace
}  // namespace orvane
