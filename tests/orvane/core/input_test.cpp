// The Input record: key bookkeeping, clicks, focus loss, wheel, text filtering and touch as a pointer.
#include "orvane/core/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// Collects the kind of every pointer event recorded since the last end_frame, in order, so a test
// can check a whole event sequence in one comparison.
std::vector<PointerKind> kinds(const Input& input) {
    std::vector<PointerKind> out;
    for (const auto& e : input.pointer_events) out.push_back(e.kind);
    return out;
}

// ---- keys ------------------------------------------------------------------------------------------

TEST(InputKeys, HeldKeyIsPressedOnceRepeatedThenReleased) {
    // The calls read as key(input, key, text, pressed, repeat). A first press goes into
    // pressed_keys and counts as a user gesture. end_frame then clears the per-frame lists, while
    // held_keys carries over.
    Input input;
    const Key a = character_key("a");
    orvane::key(input, a, "a", true, false);
    EXPECT_EQ(input.pressed_keys.size(), 1u);
    EXPECT_TRUE(input.user_gesture);
    end_frame(input);

    // Two frames of auto-repeat. Each repeat lands in repeated_keys rather than pressed_keys and
    // still appends its text, and held_keys keeps one entry throughout.
    for (int frame = 0; frame < 2; ++frame) {
        orvane::key(input, a, "a", true, true);
        EXPECT_TRUE(input.pressed_keys.empty());
        EXPECT_EQ(input.repeated_keys.size(), 1u);
        EXPECT_FALSE(input.user_gesture) << "a repeat is no new gesture";
        EXPECT_EQ(input.text, "a") << "repeats still type";
        ASSERT_EQ(input.held_keys.size(), 1u);
        end_frame(input);
    }

    // The release lands in released_keys and empties held_keys. Text stays empty because the last
    // end_frame cleared it and a release adds none.
    orvane::key(input, a, "", false, false);
    EXPECT_EQ(input.released_keys.size(), 1u);
    EXPECT_TRUE(input.held_keys.empty());
    EXPECT_TRUE(input.text.empty());
}

// Shift changes the character between press and release. The release of "a" still finds the held
// "A" because same_key folds ASCII case, as the cases below show.
TEST(InputKeys, ShiftAThenReleasingLowercaseAReleasesIt) {
    Input input;
    orvane::key(input, named_key("Shift"), "", true, false);
    orvane::key(input, character_key("A"), "A", true, false);
    orvane::key(input, named_key("Shift"), "", false, false);
    ASSERT_EQ(input.held_keys.size(), 1u);
    orvane::key(input, character_key("a"), "", false, false);
    EXPECT_TRUE(input.held_keys.empty());
    EXPECT_EQ(input.text, "A");
}

// A second press with no release in between: pressed_keys records both events, but held_keys keeps
// one entry because "a" and "A" are the same key.
TEST(InputKeys, PressingTheSameKeyTwiceHoldsItOnce) {
    Input input;
    orvane::key(input, character_key("a"), "a", true, false);
    orvane::key(input, character_key("A"), "A", true, false);  // e.g. a missed release
    EXPECT_EQ(input.held_keys.size(), 1u);
    EXPECT_EQ(input.pressed_keys.size(), 2u);
}

// key_name gives a name for space, Meta, F12 and any character key, and nullopt for F13, CapsLock
// and Other-kind keys.
TEST(InputKeys, NamesAndSameness) {
    EXPECT_EQ(key_name(named_key(" ")), " ");
    EXPECT_EQ(key_name(named_key("Meta")), "Meta");
    EXPECT_EQ(key_name(named_key("F12")), "F12");
    EXPECT_EQ(key_name(character_key("é")), "é");
    EXPECT_FALSE(key_name(named_key("F13")).has_value());
    EXPECT_FALSE(key_name(named_key("CapsLock")).has_value());
    EXPECT_FALSE(key_name(Key{.kind = KeyKind::Other, .value = "sc:58"}).has_value());

    struct Case {
        Key a, b;
        bool same;
    };
    const Case cases[] = {
        {character_key("A"), character_key("a"), true},
        {named_key(" "), character_key(" "), true},            // both are named " "
        {named_key("Enter"), character_key("enter"), true},    // names compare ignoring ASCII case
        {character_key("É"), character_key("é"), false},       // only ASCII folds
        {named_key("CapsLock"), named_key("CapsLock"), true},  // unnamed: structural
        {named_key("CapsLock"), named_key("capslock"), false},
        {named_key("CapsLock"), character_key("CapsLock"), false},
        {Key{KeyKind::Other, "x"}, Key{KeyKind::Other, "x"}, true},
        {Key{KeyKind::Other, "x"}, character_key("x"), false},
    };
    // Each pair is checked in both orders, so same_key must give the same answer whichever key
    // comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(same_key(c.a, c.b), c.same) << c.a.value << " vs " << c.b.value;
        EXPECT_EQ(same_key(c.b, c.a), c.same) << c.b.value << " vs " << c.a.value;
    }
}

// Any text holding a C0 control, DEL or a C1 control (U+0080 to U+009F) is dropped whole, even
// when printable characters surround it, as with "a\tb". NBSP (U+00A0) lies just past the C1 range
// and is kept.
TEST(InputKeys, TextWithControlCharactersIsDropped) {
    struct Case {
        const char* text;
        bool appended;
    };
    const Case cases[] = {
        {"\t", false},       {"\n", false},   {"\r", false},
        {"a\tb", false},     {"\x7f", false}, {"\xc2\x85", false} /* NEL, C1 */,
        {"\xc2\x9f", false}, {"é", true},     {"\xc2\xa0", true} /* NBSP */,
        {" ", true},         {"ab", true},    {"€", true},
    };
    for (const auto& c : cases) {
        Input input;
        orvane::key(input, character_key(c.text), c.text, true, false);
        EXPECT_EQ(input.text, c.appended ? c.text : "") << c.text;
    }
    // A fresh Input, so the empty text can only mean the release added nothing.
    Input input;
    orvane::key(input, character_key("x"), "x", false, false);
    EXPECT_TRUE(input.text.empty()) << "releases never type";
}

// ---- mouse -----------------------------------------------------------------------------------------

TEST(InputPointer, ClickNeedsReleaseWithinSixPixels) {
    // Movement is measured as straight-line distance. 6 px along one axis still clicks and 6.01
    // does not. 4.3 px on both axes gives sqrt(4.3² + 4.3²) ≈ 6.08 px, so it fails even though
    // each axis alone is under 6.
    struct Case {
        float dx, dy;
        bool clicked;
    };
    const Case cases[] = {{0, 0, true}, {6, 0, true}, {0, -6, true}, {6.01f, 0, false}, {4.3f, 4.3f, false}};
    for (const auto& c : cases) {
        Input input;
        pointer_move(input, 100, 100, 1.0);
        button(input, PointerButton::Left, true, 1.0);
        // One left press sets left_down, left_pressed and press_pending together, and bit 1 of the
        // buttons mask.
        EXPECT_TRUE(input.left_down && input.left_pressed && input.press_pending);
        EXPECT_EQ(input.buttons, 1);
        pointer_move(input, 100 + c.dx, 100 + c.dy, 1.1);
        button(input, PointerButton::Left, false, 1.2);
        EXPECT_EQ(input.clicked, c.clicked) << c.dx << "," << c.dy;
        EXPECT_TRUE(input.left_released);
        EXPECT_FALSE(input.left_down || input.press_pending);
        EXPECT_EQ(input.buttons, 0);
        // The log holds the first move, the press, the drag move and the release in order.
        // last_event_time follows the latest event, the release at 1.2.
        EXPECT_EQ(kinds(input),
                  (std::vector{PointerKind::Move, PointerKind::Down, PointerKind::Move, PointerKind::Up}));
        EXPECT_EQ(input.last_event_time, 1.2);
    }
}

// Masks match the web buttons field: right 2, middle 4, back 8, forward 16. Other buttons count as
// a gesture but never set left_down or left_pressed. Releasing right clears only bit 2 and gives
// no click.
TEST(InputPointer, ButtonMasksFollowTheWebAndOnlyLeftClicks) {
    Input input;
    pointer_move(input, 5, 5, 0.0);
    button(input, PointerButton::Right, true, 0.1);
    button(input, PointerButton::Middle, true, 0.1);
    button(input, PointerButton::Back, true, 0.1);
    button(input, PointerButton::Forward, true, 0.1);
    EXPECT_EQ(input.buttons, 2 | 4 | 8 | 16);
    EXPECT_FALSE(input.left_down || input.left_pressed);
    EXPECT_TRUE(input.user_gesture);
    button(input, PointerButton::Right, false, 0.2);
    EXPECT_EQ(input.buttons, 4 | 8 | 16);
    EXPECT_FALSE(input.clicked || input.left_released);
    const auto& up = input.pointer_events.back();
    EXPECT_EQ(up.kind, PointerKind::Up);
    EXPECT_EQ(up.button, PointerButton::Right);
    EXPECT_EQ(up.source, kPointerSourceMouse);
}

// The Leave event carries its own time but the last known position. last_event_time stays at the
// move's 2.0, so a leave does not advance it.
TEST(InputPointer, LeavingKeepsPositionAndLastEventTime) {
    Input input;
    pointer_move(input, 30, 40, 2.0);
    EXPECT_TRUE(input.pointer_inside);
    pointer_leave(input, 3.0);
    EXPECT_FALSE(input.pointer_inside);
    const auto& leave = input.pointer_events.back();
    EXPECT_EQ(leave.kind, PointerKind::Leave);
    EXPECT_EQ(leave.time, 3.0);
    EXPECT_EQ(leave.x, 30.0f);
    EXPECT_EQ(leave.y, 40.0f);
    EXPECT_EQ(input.last_event_time, 2.0);
}

// Shift, a modifier set and a left drag are in place before end_frame, so only what focus loss
// adds is checked afterwards.
TEST(InputFocus, LosingFocusWhileDraggingCancelsWithoutClick) {
    Input input;
    modifiers(input, true, true, true, true);
    orvane::key(input, named_key("Shift"), "", true, false);
    pointer_move(input, 10, 10, 1.0);
    button(input, PointerButton::Left, true, 1.0);
    pointer_move(input, 12, 10, 1.5);
    end_frame(input);

    // Focus loss mid-drag emits one Cancel, stamped with the last pointer time 1.5, and no Leave.
    // It releases left without a click, zeroes buttons, drops held keys and clears every modifier
    // flag.
    focus(input, false);
    EXPECT_FALSE(input.focused);
    EXPECT_TRUE(input.focus_lost);
    ASSERT_EQ(kinds(input), std::vector{PointerKind::Cancel}) << "a cancel and no leave";
    EXPECT_EQ(input.pointer_events[0].time, 1.5);
    EXPECT_TRUE(input.left_released);
    EXPECT_FALSE(input.clicked || input.left_down || input.press_pending);
    EXPECT_EQ(input.buttons, 0);
    EXPECT_TRUE(input.held_keys.empty());
    EXPECT_FALSE(input.alt || input.control || input.shift || input.super);

    // After focus returns, losing it again with no button down emits nothing.
    focus(input, true);
    EXPECT_TRUE(input.focused);
    end_frame(input);
    focus(input, false);
    EXPECT_TRUE(input.pointer_events.empty()) << "nothing to cancel when no button is down";
}

// Wheel deltas take the web sign, so one line down (-1) becomes +100 px. Pixel deltas are negated
// too and summed: (0, 100) + (-3, -30) = (-3, 70). wheel_in_pixels reflects the latest call and
// wheel_events counts the calls.
TEST(InputWheel, LinesAreHundredPixelsWithWebSign) {
    Input input;
    wheel_lines(input, 0, -1);  // one notch down
    EXPECT_EQ(input.wheel_delta, (std::array<float, 2>{0, 100}));
    EXPECT_FALSE(input.wheel_in_pixels);
    wheel_pixels(input, 3, 30);
    EXPECT_EQ(input.wheel_delta, (std::array<float, 2>{-3, 70}));
    EXPECT_TRUE(input.wheel_in_pixels);
    EXPECT_EQ(input.wheel_events, 2u);
    end_frame(input);
    EXPECT_EQ(input.wheel_delta, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(input.wheel_events, 0u);
}

// ---- touch -----------------------------------------------------------------------------------------

TEST(InputTouch, TapIsMoveDownThenMoveUpLeaveAndClicks) {
    // Touch 7 becomes the primary and drives the pointer as a left press from a touch source. Its
    // end counts as a click because (54, 61) lies sqrt(4² + 1²) ≈ 4.1 px from (50, 60), inside the
    // 6 px limit.
    Input input;
    touch(input, 7, TouchPhase::Started, 50, 60, 1.0);
    EXPECT_EQ(input.primary_touch, 7u);
    EXPECT_TRUE(input.left_down && input.left_pressed && input.user_gesture && input.pointer_inside);
    EXPECT_EQ(input.pointer_source, kPointerSourceTouch);
    touch(input, 7, TouchPhase::Moved, 53, 60, 1.1);
    touch(input, 7, TouchPhase::Ended, 54, 61, 1.2);

    // Started gives Move then Down. Moved gives a Move. Ended gives a Move to the final position,
    // then Up, then Leave.
    EXPECT_EQ(kinds(input), (std::vector{PointerKind::Move, PointerKind::Down, PointerKind::Move, PointerKind::Move,
                                         PointerKind::Up, PointerKind::Leave}));
    for (const auto& e : input.pointer_events) EXPECT_EQ(e.source, kPointerSourceTouch);
    EXPECT_EQ(input.pointer_events[1].button, PointerButton::Left);
    EXPECT_EQ(input.pointer_events[4].button, PointerButton::Left);
    EXPECT_EQ(input.pointer_events.back().x, 54.0f);
    EXPECT_TRUE(input.clicked && input.left_released);
    EXPECT_FALSE(input.left_down || input.pointer_inside || input.primary_touch);
    EXPECT_EQ(input.buttons, 0);
    EXPECT_TRUE(input.touches.empty());
    EXPECT_EQ(input.last_event_time, 1.2);
}

// A second finger is listed in touches with its latest position and time. It neither moves
// pointer_position nor adds pointer events, and the primary stays touch 1.
TEST(InputTouch, SecondFingerIsListedButDoesNotMoveThePointer) {
    Input input;
    touch(input, 1, TouchPhase::Started, 10, 10, 0.0);
    const size_t events = input.pointer_events.size();
    touch(input, 2, TouchPhase::Started, 200, 200, 0.1);
    touch(input, 2, TouchPhase::Moved, 220, 210, 0.2);
    ASSERT_EQ(input.touches.size(), 2u);
    EXPECT_EQ(input.touches[1].x, 220.0f);
    EXPECT_EQ(input.touches[1].time, 0.2);
    EXPECT_EQ(input.pointer_position, (std::array<float, 2>{10, 10}));
    EXPECT_EQ(input.pointer_events.size(), events);
    EXPECT_EQ(input.primary_touch, 1u);

    touch(input, 2, TouchPhase::Ended, 220, 210, 0.3);
    EXPECT_EQ(input.touches.size(), 1u);
    EXPECT_TRUE(input.left_down) << "the second finger's lift does not release the primary";
}

// A cancelled primary touch gives Cancel then Leave and releases left without a click.
TEST(InputTouch, CancelReleasesWithoutClick) {
    Input input;
    touch(input, 3, TouchPhase::Started, 10, 10, 0.0);
    end_frame(input);
    touch(input, 3, TouchPhase::Cancelled, 10, 10, 0.5);
    EXPECT_EQ(kinds(input), (std::vector{PointerKind::Cancel, PointerKind::Leave}));
    EXPECT_TRUE(input.left_released);
    EXPECT_FALSE(input.clicked || input.left_down || input.pointer_inside || input.primary_touch);
    EXPECT_TRUE(input.touches.empty());
}

// Losing focus with two fingers down forgets both and emits a single Cancel tagged as touch.
TEST(InputTouch, FocusLossForgetsTouches) {
    Input input;
    touch(input, 1, TouchPhase::Started, 10, 10, 0.0);
    touch(input, 2, TouchPhase::Started, 20, 20, 0.0);
    end_frame(input);
    focus(input, false);
    EXPECT_TRUE(input.touches.empty());
    EXPECT_FALSE(input.primary_touch.has_value());
    EXPECT_EQ(kinds(input), std::vector{PointerKind::Cancel});
    EXPECT_EQ(input.pointer_events[0].source, kPointerSourceTouch);
}

// ---- files and frame end ---------------------------------------------------------------------------

TEST(InputFrame, DropsAndEndFrameClearsPerFrameStateKeepingCapacity) {
    // A drop clears the hover state, counts as a gesture, and records the path at the current
    // pointer position (11, 22).
    Input input;
    pointer_move(input, 11, 22, 0.0);
    hover_file(input, true);
    EXPECT_TRUE(input.hovering_file);
    drop_file(input, "/tmp/a.png");
    EXPECT_FALSE(input.hovering_file);
    EXPECT_TRUE(input.user_gesture);
    ASSERT_EQ(input.dropped_files.size(), 1u);
    EXPECT_EQ(input.dropped_files[0].path, "/tmp/a.png");
    EXPECT_EQ(input.dropped_files[0].x, 11.0f);
    EXPECT_EQ(input.dropped_files[0].y, 22.0f);

    // Then a key press, repeat and release, a left click and a wheel move, so end_frame has every
    // per-frame field to clear.
    orvane::key(input, character_key("q"), "q", true, false);
    orvane::key(input, character_key("q"), "q", true, true);
    orvane::key(input, character_key("q"), "", false, false);
    button(input, PointerButton::Left, true, 0.1);
    button(input, PointerButton::Left, false, 0.2);
    wheel_pixels(input, 0, 5);
    // The capacity is kept to show that end_frame empties the event list without freeing its
    // storage.
    const size_t event_capacity = input.pointer_events.capacity();

    end_frame(input);
    EXPECT_TRUE(input.pressed_keys.empty() && input.released_keys.empty() && input.repeated_keys.empty());
    EXPECT_TRUE(input.text.empty() && input.pointer_events.empty() && input.dropped_files.empty());
    EXPECT_FALSE(input.left_pressed || input.left_released || input.clicked || input.wheel_in_pixels);
    EXPECT_FALSE(input.focus_lost || input.user_gesture);
    EXPECT_EQ(input.pointer_events.capacity(), event_capacity);
    // Persistent state stays.
    EXPECT_EQ(input.pointer_position, (std::array<float, 2>{11, 22}));
    EXPECT_TRUE(input.pointer_inside && input.focused);
    // last_event_time stays at the last button event, 0.2; the later wheel call does not move it.
    EXPECT_EQ(input.last_event_time, 0.2);
}

}  // namespace
}  // namespace orvane
