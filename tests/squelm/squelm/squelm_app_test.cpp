// The application's own hooks, driven frame by frame on the shared device at a tiny size: what its
// `update` does, seen through the pictures it renders and the requests it makes, so a step moved
// within the frame (the delta clamped too late, the pinned scroll applied before the integrator)
// shows in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/audio/audio.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/overlay/overlay.h"
#include "orvane/overlay/text.h"
#include "src/gpu/post/post_chain.h"
#include "src/navigation/navigation.h"
#include "src/scene/camera.h"
#include "src/scene/scene_state.h"
#include "src/squelm/squelm.h"
#include "support/gpu.h"
#include "support/offscreen_output.h"

namespace squelm {
namespace {

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 30;
constexpr float kFrame = 1.0f / 60.0f;

// One run of the application, headless, as the framework's frame step drives it: the overlay's
// frame start and input, update, render into the output. The device is the shared one, so the host
// state owns none. URL links are opened into `opened`, not by a process.
class AppRun {
public:
    AppRun(orvane::GpuContext& gpu, std::vector<std::string> options, uint32_t width = kWidth,
           uint32_t height = kHeight, const orvane::Machine& machine = {})
        : gpu_(gpu), width_(width), height_(height), output_(gpu, width, height) {
        options.insert(options.begin(), "squelm");
        options.push_back("--reduced-motion");
        args_ = orvane::parse_args(std::move(options), nullptr);
        host_ = std::unique_ptr<orvane::HostState>(new orvane::HostState{.descriptor = descriptor_, .args = args_});
        host_->headless = true;
        host_->machine = machine;
        host_->reduced_motion_option = true;
        host_->viewport = orvane::compute_viewport(static_cast<float>(width), static_cast<float>(height), 1.0f,
                                                   descriptor_);
        host_->overlay = std::make_unique<orvane::Overlay>(gpu_);
        host_->overlay->set_brand_card(*descriptor_.brand_card);
        host_->overlay->set_url_opener([this](const std::string& url) { opened.push_back(url); });
        host_->audio = std::make_unique<orvane::AudioFacility>(descriptor_.audio, true);
        orvane::CreateContext context{
            .waker = nullptr,
            .audio = *host_->audio,
            .gpu = gpu_,
            .args = args_,
            .overlay = *host_->overlay,
            .machine = host_->machine,
            .descriptor = descriptor_,
            .viewport = host_->viewport,
        };
        host_->app = create(context);
        host_->app->resize(gpu_, host_->viewport);
    }

    orvane::Input& input() { return host_->input; }
    orvane::WindowRequests& requests() { return host_->requests; }
    orvane::Overlay& overlay() { return *host_->overlay; }
    double time() const { return host_->time; }

    // One frame of `delta` seconds: the overlay's frame start and input (as the frame step's
    // preparation does), the update with this frame's input, then the render.
    void frame(float delta) {
        host_->delta = delta;
        host_->time += delta;
        if (gpu_keeps_up) orvane::wait_idle(gpu_);
        // Delivers settled maps (the pick), as the frame step's preparation does.
        wgpuInstanceProcessEvents(gpu_.instance.get());
        orvane::Overlay& overlay = *host_->overlay;
        overlay.begin_frame(host_->time, delta, host_->viewport, true);
        overlay.handle_input(host_->input, host_->time);
        if (host_->frame_rendered && !host_->intros_started) {
            host_->intros_started = true;
            overlay.start_intro(host_->time, true);
        }
        orvane::run_update(*host_);
        host_->overlay->prepare(gpu_.queue.get());
        orvane::FrameTarget target(gpu_, nullptr, *host_->overlay, host_->time, delta, host_->viewport,
                                   descriptor_.background, output_);
        host_->app->render(target);
        target.submit();
        host_->frame_rendered = true;
    }
    void frames(int count, float delta = kFrame) {
        for (int i = 0; i < count; ++i) frame(delta);
    }

    void press(std::string_view name) { orvane::key(input(), orvane::named_key(name), {}, true, false); }
    // The window system's auto-repeat of a key held down.
    void repeat(std::string_view name) { orvane::key(input(), orvane::named_key(name), {}, true, true); }

    std::vector<uint8_t> picture() {
        return test_support::read_rgba(gpu_, output_.target.texture.get(), width_, height_);
    }

    std::vector<std::string> opened;
    // Nothing here presents, so the CPU runs frames ahead of the GPU without bound and a map waits
    // behind them all; set, each frame first waits for the last, as a presenter makes a window do.
    bool gpu_keeps_up = false;

private:
    orvane::GpuContext& gpu_;
    uint32_t width_;
    uint32_t height_;
    orvane::AppDescriptor descriptor_ = descriptor();
    orvane::Args args_;
    test_support::OffscreenOutput output_;
    std::unique_ptr<orvane::HostState> host_;
};

using SquelmApp = test_support::GpuTest;

// Big enough for the card and the navigation line to sit apart.
constexpr uint32_t kOverlayWidth = 320;
constexpr uint32_t kOverlayHeight = 200;
const std::string kContactUrl = "mailto:hello@zindle.example";

// The strongest alpha among the glyphs drawn inside a link's region this frame (0 when none is):
// bright names are drawn at full alpha, dim ones at less than half.
float link_glyph_alpha(AppRun& run, uint32_t id) {
    const orvane::Overlay& overlay = run.overlay();
    const std::optional<orvane::HitRegion> region = overlay.hit_region(id);
    if (!region) return 0;
    const float scale = overlay.viewport().scale;
    float alpha = 0;
    for (const orvane::Instance& quad : overlay.chrome().instances()) {
        if (quad.data[0] != orvane::KIND_GLYPH) continue;
        const float x = (quad.rect[0] + quad.rect[2] / 2) / scale;
        const float y = (quad.rect[1] + quad.rect[3] / 2) / scale;
        if (x >= region->x && x < region->x + region->width && y >= region->y && y < region->y + region->height) {
            alpha = std::max(alpha, quad.color[3]);
        }
    }
    return alpha;
}

bool name_bright(AppRun& run, uint32_t scene) { return link_glyph_alpha(run, scene_button(scene)) > 0.9f; }

std::array<float, 2> centre_of(AppRun& run, uint32_t id) {
    const std::optional<orvane::HitRegion> region = run.overlay().hit_region(id);
    EXPECT_TRUE(region) << "link " << id << " was drawn";
    if (!region) return {0, 0};
    return {region->x + region->width / 2, region->y + region->height / 2};
}

// Space moves to the next scene, unless it activates the focused link: then it is used up. Tab
// hands the focus through the names first, and a focused name is drawn bright.
TEST_F(SquelmApp, SpaceOnAFocusedLinkOpensItAndMovesNothing) {
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "the contact link has the focus" : "nothing has the focus");
        AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
        run.frames(40, 0.05f);  // past the card's intro and the settling of the first scene
        ASSERT_TRUE(name_bright(run, 2)) << "the current scene's name";
        ASSERT_FALSE(name_bright(run, 0));
        if (focused) {
            run.press("Tab");
            run.frame(kFrame);
            EXPECT_EQ(run.overlay().focused(), scene_button(0)) << "the names come first";
            EXPECT_TRUE(name_bright(run, 0)) << "a focused name is bright";
            EXPECT_FALSE(name_bright(run, 1));
            const uint32_t contact = orvane::link_id(std::string_view(kContactUrl));
            for (int i = 0; i < 12 && run.overlay().focused() != contact; ++i) {
                run.press("Tab");
                run.frame(kFrame);
            }
            ASSERT_EQ(run.overlay().focused(), contact);
        }
        run.press(" ");
        run.frames(30, 0.05f);
        EXPECT_EQ(run.opened, focused ? std::vector<std::string>{kContactUrl} : std::vector<std::string>{});
        EXPECT_EQ(name_bright(run, 2), focused);
        EXPECT_EQ(name_bright(run, 3), !focused);
    }
}

// Held down, an activation key opens the focused link once; its repeats are used up with it, so
// Space repeating moves no scene either.
TEST_F(SquelmApp, HoldingAnActivationKeyOnAFocusedLinkOpensItOnceAndMovesNothing) {
    const uint32_t contact = orvane::link_id(std::string_view(kContactUrl));
    for (const char* key : {" ", "Enter"}) {
        SCOPED_TRACE(std::string("holding \"") + key + "\"");
        AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
        run.frames(40, 0.05f);
        for (int i = 0; i < 16 && run.overlay().focused() != contact; ++i) {
            run.press("Tab");
            run.frame(kFrame);
        }
        ASSERT_EQ(run.overlay().focused(), contact);
        run.press(key);
        run.frame(0.05f);
        for (int i = 0; i < 20; ++i) {
            run.repeat(key);
            run.frame(0.05f);
        }
        run.frames(30, 0.05f);
        EXPECT_EQ(run.opened, std::vector<std::string>{kContactUrl});
        EXPECT_TRUE(name_bright(run, 2)) << "still the scene it was on";
        for (uint32_t other : {1u, 3u, 4u}) EXPECT_FALSE(name_bright(run, other)) << "scene " << other;
    }
}

// A press on a link is the link's, for a mouse and a finger alike (a finger never hovers): it is
// not tracked as a press of the scene and pulling from it scrolls nothing. The same pull from
// beside the links scrolls; a tap on a name goes to its scene.
TEST_F(SquelmApp, APressOnALinkNeverDragsTheScene) {
    const uint32_t contact = orvane::link_id(std::string_view(kContactUrl));
    struct Case {
        const char* name;
        bool touch;
        bool on_link;
    } cases[] = {
        {"a finger on the contact link", true, true},
        {"the mouse on the contact link", false, true},
        {"a finger beside the links", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
        run.frames(2);
        std::array<float, 2> at = centre_of(run, contact);
        if (!c.on_link) at[0] = 6;  // left of the logo's box, at the same height
        auto move = [&](orvane::TouchPhase phase, float y) {
            if (c.touch) {
                orvane::touch(run.input(), 1, phase, at[0], y, run.time());
                return;
            }
            orvane::pointer_move(run.input(), at[0], y, run.time());
            if (phase != orvane::TouchPhase::Moved) {
                orvane::button(run.input(), orvane::PointerButton::Left, phase == orvane::TouchPhase::Started,
                               run.time());
            }
        };
        move(orvane::TouchPhase::Started, at[1]);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().cursor, c.on_link ? orvane::Cursor::Grab : orvane::Cursor::Grabbing);
        for (int step = 1; step <= 8; ++step) {
            move(orvane::TouchPhase::Moved, at[1] + 20.0f * static_cast<float>(step));
            run.frame(kFrame);
        }
        move(orvane::TouchPhase::Ended, at[1] + 160);
        run.frames(30, 0.05f);
        EXPECT_TRUE(run.opened.empty()) << "released away from the link";
        EXPECT_EQ(name_bright(run, 2), c.on_link) << "the scene stays where it was";
    }

    AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
    run.frames(2);
    const std::array<float, 2> name = centre_of(run, scene_button(5));
    orvane::touch(run.input(), 1, orvane::TouchPhase::Started, name[0], name[1], run.time());
    run.frame(kFrame);
    EXPECT_EQ(run.requests().cursor, orvane::Cursor::Grab) << "a tap on a name is no press of the scene";
    orvane::touch(run.input(), 1, orvane::TouchPhase::Ended, name[0], name[1], run.time());
    run.frames(30, 0.05f);
    EXPECT_TRUE(name_bright(run, 5)) << "the tap went to the name's scene";
    EXPECT_FALSE(name_bright(run, 2));
}

// The wheel scrolls the scenes unless the pointer rests on a link.
TEST_F(SquelmApp, TheWheelOverALinkScrollsNothing) {
    const uint32_t contact = orvane::link_id(std::string_view(kContactUrl));
    for (const bool on_link : {true, false}) {
        SCOPED_TRACE(on_link ? "over the contact link" : "beside the links");
        AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
        run.frames(2);
        std::array<float, 2> at = centre_of(run, contact);
        if (!on_link) at[0] = 6;  // left of the logo's box, at the same height
        orvane::pointer_move(run.input(), at[0], at[1], run.time());
        run.frame(kFrame);
        run.input().wheel_delta[1] = 220;  // one scene down at this height
        run.frames(30, 0.05f);
        EXPECT_EQ(name_bright(run, 2), on_link);
    }
}

// Pictures are compared whole: the driver renders bit-exactly run to run.
// The memory this process may use (a cgroup's limit below the installed memory) bounds the scene
// targets to a sixteenth of it: a large --render is lowered to the highest scale that fits, and said.
TEST_F(SquelmApp, ALargeRenderScaleIsLoweredToASixteenthOfTheUsableMemory) {
    const orvane::Viewport viewport = orvane::compute_viewport(kWidth, kHeight, 1.0f, descriptor());
    auto bytes = [&](float base) {
        const std::array<uint32_t, 2> size = scene_target_size(viewport, base, 1.0f);
        return post_target_bytes(size, march_target_size(size, march_layout(MarchFraction::all, 0, size)));
    };
    struct Case {
        const char* name;
        orvane::Machine machine;
        bool lowered;
    };
    const Case cases[] = {
        {"a cgroup limit of half a GiB on 64 GiB", {.memory_gib = 64, .usable_memory_gib = 0.5}, true},
        {"all of 64 GiB", {.memory_gib = 64, .usable_memory_gib = 64}, false},
        {"nothing known", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        {
            // Headless, so the march covers every pixel as the sums below take it.
            AppRun run(gpu(), {"--render", "40", "--capture", "unused.png"}, kWidth, kHeight, c.machine);
            run.frames(2);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string head = "[orvane-native] the scene targets at render scale 40 (1920x1200) would take ";
        if (!c.lowered) {
            EXPECT_EQ(err.find("the scene targets"), std::string::npos) << err;
            continue;
        }
        ASSERT_EQ(err.rfind(head, 0), 0u) << err;
        const std::string tail = " GiB, more than a sixteenth of the 0.5 GiB this process may use; rendering at ";
        const size_t at = err.find(tail);
        ASSERT_NE(at, std::string::npos) << err;
        const float fitted = std::strtof(err.c_str() + at + tail.size(), nullptr);
        EXPECT_TRUE(err.substr(0, err.find('\n')).ends_with(" instead")) << err;
        const double budget = 0.5 * 1073741824.0 / 16.0;
        EXPECT_GT(fitted, 0.0f);
        EXPECT_LE(bytes(fitted), budget) << "at " << fitted;
        EXPECT_GT(bytes(fitted * 1.05f), budget) << "lowered no more than it had to be: " << fitted;
    }
}

TEST_F(SquelmApp, ALongFrameRendersLikeTheClampedOne) {
    auto after_a_stall = [&](float stall) {
        AppRun run(gpu(), {});
        run.frames(3);
        run.frame(stall);
        run.frames(2);
        return run.picture();
    };
    const std::vector<uint8_t> clamped = after_a_stall(0.05f);
    EXPECT_EQ(after_a_stall(0.5f), clamped) << "a half-second frame moves the scene as far as a 50 ms one";
    EXPECT_NE(after_a_stall(0.03f), clamped) << "the scene moves with time, so the comparison means something";
}

TEST_F(SquelmApp, APinnedScrollHoldsAgainstKeysAndTheWheel) {
    auto with_inputs = [&](std::vector<std::string> options, bool scroll) {
        AppRun run(gpu(), std::move(options));
        run.frames(2);
        if (scroll) {
            run.press("ArrowDown");
            run.press("PageDown");
            run.input().wheel_delta[1] = 500;
        }
        run.frames(20);
        return run.picture();
    };
    EXPECT_EQ(with_inputs({"--scroll", "2.5"}, true), with_inputs({"--scroll", "2.5"}, false));
    // The same inputs move a scene that is not pinned.
    EXPECT_NE(with_inputs({"--scene", "2"}, true), with_inputs({"--scene", "2"}, false));
}

// Runs without --capture are the windowed setting: on this CPU device a quarter of the scene is
// marched per frame into targets half its size per axis, and the pick reads its texel there, in
// the depth of the slot the scene is drawn in. A mouse press where the blob is grabs it, and
// pulling moves no scene; a press on the background starts a drag that leaves the scene. Each
// point's double (where a pick that took the target for the whole scene would read) lies on the
// other side of the blob's edge; so does the last point in the depth the other slot still holds
// (Amber's, after a step back to Teal).
TEST_F(SquelmApp, APressGrabsTheBlobWhereThePickFindsItAndDragsElsewhere) {
    if (gpu().adapter_type != WGPUAdapterType_CPU) GTEST_SKIP() << "only a CPU device marches a quarter";
    struct Case {
        const char* name;
        uint32_t scene;  // reached from Amber (2) with ArrowUp when not Amber
        std::array<float, 2> at;
        bool grabs;
    } cases[] = {
        {"on the blob, above its centre", 2, {150, 70}, true},         // doubled: the background
        {"on the background, left of the blob", 2, {60, 60}, false},  // doubled: the blob's lower half
        {"on Teal's blob, beside Amber's", 1, {250, 56}, true},        // Amber's depth there: the background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(gpu(), {"--scene", "2"}, kOverlayWidth, kOverlayHeight);
        run.gpu_keeps_up = true;
        run.frames(40, 0.05f);  // past the card's intro
        if (c.scene != 2) {
            run.press("ArrowUp");
            run.frames(40, 0.05f);
        }
        ASSERT_TRUE(name_bright(run, c.scene));
        ASSERT_FALSE(run.overlay().link_at(c.at[0], c.at[1])) << "a press there is the scene's";
        orvane::pointer_move(run.input(), c.at[0], c.at[1], run.time());
        run.frames(3);  // the pick is recorded, mapped and collected
        orvane::button(run.input(), orvane::PointerButton::Left, true, run.time());
        run.frame(kFrame);
        for (int step = 1; step <= 8; ++step) {
            orvane::pointer_move(run.input(), c.at[0], c.at[1] + 15.0f * static_cast<float>(step), run.time());
            run.frame(kFrame);
        }
        orvane::button(run.input(), orvane::PointerButton::Left, false, run.time());
        run.frames(40, 0.05f);
        EXPECT_EQ(name_bright(run, c.scene), c.grabs);
    }
}

// "f" asks for the opposite of what was asked last (or of --fullscreen); Escape, which leaves
// fullscreen in the host by itself, counts as having asked to leave.
TEST_F(SquelmApp, TheFullscreenKeyAsksForWhatWasNotAskedLast) {
    struct Case {
        std::vector<std::string> options;
        orvane::FullscreenRequest first;
    } cases[] = {
        {{}, orvane::FullscreenRequest::On},
        {{"--fullscreen"}, orvane::FullscreenRequest::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "windowed" : "started fullscreen");
        AppRun run(gpu(), c.options);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, orvane::FullscreenRequest::None);
        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, c.first);
        run.requests().fullscreen = orvane::FullscreenRequest::None;  // the host applied it

        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_NE(run.requests().fullscreen, c.first);
        EXPECT_NE(run.requests().fullscreen, orvane::FullscreenRequest::None);

        run.press("Escape");
        run.frame(kFrame);
        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, orvane::FullscreenRequest::On) << "after Escape, \"f\" goes back in";
    }
}

}  // namespace
}  // namespace squelm
