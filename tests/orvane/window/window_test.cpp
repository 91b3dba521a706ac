// The windowed host on a private X server of its own and the real device: a test
// application runs inside `run_windowed` on the main thread while a driver thread works the
// window from outside with xdotool, screenshots and X client messages.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/images/image_decode.h"
#include "orvane/system/environment.h"
#include "support/display.h"
#include "support/gpu.h"
#include "support/process.h"
#include "support/x11.h"
#include "orvane/window/runner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace orvane {
namespace {

// What the test application saw, shared with the driver thread.
struct Seen {
    // All fields are atomics because the app writes them on the main thread while the driver
    // thread reads, and sometimes writes, them.
    std::atomic<int> creates{0};
    std::atomic<int> resizes{0};
    std::atomic<int> frames{0};
    std::atomic<uint32_t> width{0}, height{0};
    std::atomic<bool> saw_escape{false};
    std::atomic<bool> want_fullscreen{false};
    std::atomic<bool> zero_delta_after_restore{false};
    std::atomic<bool> watch_delta{false};
    // These totals add up the deltas from every frame. The wheel test sets them back to 0 before
    // each click.
    std::atomic<float> wheel_x{0}, wheel_y{0};  // summed over every frame
    // `instance` holds the GPU instance of the latest create, and `instances` counts how often it
    // changed. The first create counts once because it replaces `nullptr`.
    std::atomic<WGPUInstance> instance{nullptr};
    std::atomic<int> instances{0};  // distinct GPU instances the app was created on, one after another
};
// The pointer is set in `SetUp` to the fixture's own `Seen`, because the app and
// `create_paint_app` receive nothing else to reach it through.
Seen* g_seen = nullptr;

class PaintApp final : public App {
public:
    // Records the viewport the host hands the app. The width and height are what the tests compare
    // against the window size and any cap.
    void resize(GpuContext&, const Viewport& viewport) override {
        g_seen->resizes++;
        g_seen->width = viewport.width;
        g_seen->height = viewport.height;
    }
    void update(UpdateContext& state, double, float delta) override {
        g_seen->frames++;
        for (const KeyEvent& event : state.input.pressed_keys) {
            if (key_name(event.key) == std::optional<std::string_view>("Escape")) g_seen->saw_escape = true;
        }
        // `exchange(false)` makes the request one-shot: only the first frame after the driver sets
        // the flag asks for fullscreen.
        if (g_seen->want_fullscreen.exchange(false)) state.requests.fullscreen = FullscreenRequest::On;
        // Armed by the driver just before it maps the window again, so the first frame after that
        // stores whether its delta was exactly 0.
        if (g_seen->watch_delta.exchange(false)) g_seen->zero_delta_after_restore = delta == 0.0f;
        g_seen->wheel_x += state.input.wheel_delta[0];
        g_seen->wheel_y += state.input.wheel_delta[1];
    }
    // The clear colour (1, 0.5, 0) reads back from a screenshot as (255, 128, 0). A frame with no
    // output draws nothing.
    void render(FrameTarget& target) override {
        auto output = target.output();
        if (!output) return;
        test_support::clear_pass(target.encoder(), output->view, {1.0, 0.5, 0.0, 1.0});
    }
};

std::unique_ptr<App> create_paint_app(CreateContext& context) {
    g_seen->creates++;
    // An instance that differs from the previous create's instance increases `instances`. If the
    // device is rebuilt on the same instance, the count stays at 1.
    if (g_seen->instance.exchange(context.gpu.instance.get()) != context.gpu.instance.get()) g_seen->instances++;
    return std::make_unique<PaintApp>();
}

// Trailing newlines and spaces are trimmed so that the output compares and parses cleanly, such as
// the window id read by `strtoul`.
std::string run_command(const std::string& command) {
    std::string output = test_support::output_of(command);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// Polls every 20 ms until `limit` has passed, then checks once more. A condition that turns true
// right at the deadline still counts.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// The colour at a fraction of a window's width and height, from a screenshot of the window.
std::array<uint8_t, 3> colour_at(unsigned long window, const fs::path& shot, float fx, float fy) {
    // ImageMagick's `import` writes a screenshot of the window into `shot`. If decoding fails or
    // the image is empty, the function returns {0, 0, 0}.
    std::system(("import -window " + std::to_string(window) + " '" + shot.string() + "' 2>/dev/null").c_str());
    auto image = decode_image_file(shot);
    if (!image || image->pixels.empty()) return {};
    const size_t x = static_cast<size_t>(static_cast<float>(image->width) * fx);
    const size_t y = static_cast<size_t>(static_cast<float>(image->height) * fy);
    // Pixels are four bytes each, in rows of `width`. Fractions below 1 keep x and y inside the
    // image, so 0.95 of 320 is column 304.
    const uint8_t* pixel = &image->pixels[(y * image->width + x) * 4];
    return {pixel[0], pixel[1], pixel[2]};
}

std::array<uint8_t, 3> centre_colour(unsigned long window, const fs::path& shot) {
    return colour_at(window, shot, 0.5f, 0.5f);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a private X server the test is skipped. If the server exists but is not ready,
        // the test fails instead.
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;
        g_seen = &seen;
        // The process id makes the title unique, so that the exact-title search in `run_with`
        // finds only this process's window.
        title = "squelm-window-test-" + std::to_string(::getpid());
        descriptor.title = title;
        descriptor.window_size = {320, 200};
        descriptor.veil.reset();
        args.reduced_motion = true;
        // The environment is read only here, after the private display has been started.
        args.environment = read_environment();  // DISPLAY names the private server now
        shot = fs::temp_directory_path() / (title + ".png");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(shot, ignored);
    }

    // Runs the host on this thread while `drive` works it from another; returns when the window closes.
    void run_with(const std::function<void(unsigned long window)>& drive) {
        // The driver thread finds the window, runs `drive`, and then sends a close message, which
        // is what makes `run_windowed` return.
        std::thread driver([&] {
            // A fresh search each time: one long-running search can miss a window that appears while
            // the window manager is reparenting it.
            unsigned long window = 0;
            wait_until(
                [&] {
                    std::string id =
                        run_command("timeout 5 xdotool search --name '^" + title + "$' 2>/dev/null | head -1");
                    window = std::strtoul(id.c_str(), nullptr, 10);
                    return window != 0;
                },
                30s);
            if (window != 0) {
                drive(window);
                EXPECT_TRUE(test_support::send_close(window));
            } else {
                ADD_FAILURE() << "no window titled " << title;
                // When no window appears, no close can be sent to end `run_windowed`, so the
                // driver raises SIGTERM.
                std::raise(SIGTERM);
            }
        });
        // The host runs on the main thread and returns only after the window closes. The thread is
        // joined afterwards so that the driver's last checks finish before the fixture's state
        // goes away.
        run_windowed(descriptor, args, create_paint_app);
        driver.join();
    }

    test_support::PrivateDisplay display;
    Seen seen;
    AppDescriptor descriptor;
    Args args;
    std::string title;
    fs::path shot;
};

TEST_F(Window, PresentsFollowsResizesAndCloses) {
    run_with([&](unsigned long window) {
        EXPECT_TRUE(wait_until([&] { return seen.frames > 3; }));
        EXPECT_EQ(centre_colour(window, shot), (std::array<uint8_t, 3>{255, 128, 0}));
        EXPECT_EQ(seen.width, 320u);

        int frames = seen.frames;
        EXPECT_TRUE(wait_until([&] { return seen.frames > frames + 5; })) << "frames keep coming";

        // The window is resized from outside the program. The host must pass the new 400×300 on
        // through `resize` and keep painting.
        std::system(("xdotool windowsize " + std::to_string(window) + " 400 300").c_str());
        EXPECT_TRUE(wait_until([&] { return seen.width == 400u && seen.height == 300u; }));
        frames = seen.frames;
        EXPECT_TRUE(wait_until([&] { return seen.frames > frames + 2; }));
        EXPECT_EQ(centre_colour(window, shot), (std::array<uint8_t, 3>{255, 128, 0}));
    });
    EXPECT_EQ(seen.creates, 1);
    // At least two resizes are expected: the first size and the 400×300 one.
    EXPECT_GE(seen.resizes, 2);
}

TEST_F(Window, ACappedRenderSizeIsUpscaledOverTheWholeWindow) {
    // A cap below the window's scale factor: the app draws into a half-size target that the host
    // stretches over the surface.
    descriptor.max_scale = 0.5f;
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        EXPECT_EQ(seen.width, 160u);
        EXPECT_EQ(seen.height, 100u);
        for (auto [fx, fy] : {std::pair{0.5f, 0.5f}, {0.05f, 0.05f}, {0.95f, 0.95f}, {0.95f, 0.05f}}) {
            EXPECT_EQ(colour_at(window, shot, fx, fy), (std::array<uint8_t, 3>{255, 128, 0})) << fx << ", " << fy;
        }
    });
}

TEST_F(Window, HiddenWindowRendersNothingAndResumesWithZeroDelta) {
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        // How long ten frames take here while the window shows: hidden, it must stay that long
        // without a frame.
        const auto started = std::chrono::steady_clock::now();
        const int before = seen.frames;
        ASSERT_TRUE(wait_until([&] { return seen.frames >= before + 10; }));
        // This is the time ten visible frames took. The hidden window must then go at least this
        // long without a frame.
        const auto ten_frames = std::chrono::steady_clock::now() - started;
        std::system(("xdotool windowunmap --sync " + std::to_string(window)).c_str());
        int frames = seen.frames;
        auto last_frame = std::chrono::steady_clock::now();
        EXPECT_TRUE(wait_until([&] {
            // Any new frame restarts the quiet stretch. The wait succeeds only after a full
            // `ten_frames` without a frame, and only if that happens within `wait_until`'s 20 s
            // limit.
            if (seen.frames != frames) {
                frames = seen.frames;
                last_frame = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - last_frame >= ten_frames;
        })) << "no frames while hidden";
        // Armed before mapping the window, so the first frame after it reappears is the one that
        // records its delta.
        seen.watch_delta = true;
        std::system(("xdotool windowmap --sync " + std::to_string(window)).c_str());
        EXPECT_TRUE(wait_until([&] { return seen.frames > frames + 2; }));
        EXPECT_TRUE(seen.zero_delta_after_restore);
    });
}

TEST_F(Window, EscapeLeavesFullscreenAndStillReachesTheApp) {
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        seen.want_fullscreen = true;
        // A width above the 320 window width shows that fullscreen took effect.
        EXPECT_TRUE(wait_until([&] { return seen.width > 320u; })) << "fullscreen fills the screen";
        std::system(("xdotool windowfocus --sync " + std::to_string(window) + " key Escape").c_str());
        EXPECT_TRUE(wait_until([&] { return seen.saw_escape.load(); }));
        EXPECT_TRUE(wait_until([&] { return seen.width == 320u; })) << "back to the window size: " << seen.width << " ";
    });
}

TEST_F(Window, WheelNotchesArriveInWebDirections) {
    // X buttons 4 and 5 turn the wheel up and down, 6 and 7 left and right; one notch is 100 pixels.
    struct Case {
        int button;
        float x, y;
    } cases[] = {{5, 0, 100}, {4, 0, -100}, {7, 100, 0}, {6, -100, 0}};
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        // Puts the pointer at the centre of the 320×200 window so that the clicks scroll over it.
        std::system(("xdotool mousemove --window " + std::to_string(window) + " 160 100").c_str());
        for (const Case& c : cases) {
            seen.wheel_x = 0;
            seen.wheel_y = 0;
            std::system(("xdotool click " + std::to_string(c.button)).c_str());
            EXPECT_TRUE(wait_until([&] { return seen.wheel_x != 0 || seen.wheel_y != 0; })) << "button " << c.button;
            // After the first delta arrives, the test waits another 100 ms so that any extra delta
            // from the same click would appear in the totals before they are compared.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(seen.wheel_x, c.x) << "button " << c.button;
            EXPECT_EQ(seen.wheel_y, c.y) << "button " << c.button;
        }
    });
}

TEST_F(Window, RepeatedDeviceLossesRebuildOnTheSameInstanceAndKeepDrawing) {
    // Each SIGUSR1 is expected to bring one loss and one rebuild, so `creates` reaches loss + 1,
    // counting the first create.
    constexpr int kLosses = 12;
    ::testing::internal::CaptureStderr();
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        for (int loss = 1; loss <= kLosses; ++loss) {
            std::raise(SIGUSR1);
            ASSERT_TRUE(wait_until([&] { return seen.creates == loss + 1; })) << "rebuild " << loss;
            const int frames = seen.frames;
            ASSERT_TRUE(wait_until([&] { return seen.frames > frames + 3; })) << "frames after rebuild " << loss;
        }
        EXPECT_EQ(centre_colour(window, shot), (std::array<uint8_t, 3>{255, 128, 0})) << "still drawing";
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    size_t lost = 0, rebuilt = 0;
    // Counts each occurrence of the message. Starting the next search at `at` + 1 moves past the
    // match just found.
    for (size_t at = 0; (at = err.find("[orvane-native] the GPU was lost: ", at)) != std::string::npos; ++at) lost++;
    for (size_t at = 0; (at = err.find("[orvane-native] rebuilding the GPU device, the surface and the app\n", at)) !=
                        std::string::npos;
         ++at) {
        rebuilt++;
    }
    EXPECT_EQ(lost, size_t{kLosses}) << err;
    EXPECT_EQ(rebuilt, size_t{kLosses}) << err;
    // Each app, the first one and one per rebuild, is sized once. 12 losses therefore give 13
    // resizes, all at the 320 width.
    EXPECT_EQ(seen.resizes, kLosses + 1) << "each new app is sized once, to the same viewport";
    EXPECT_EQ(seen.width, 320u);
    EXPECT_EQ(seen.instances, 1) << "the device is rebuilt on the instance and adapter it had";
}

TEST_F(Window, ALossRightAfterARebuildWhileItsOverlayStillCompilesRebuildsAgain) {
    // The rebuilt overlay compiles its pipelines on a thread of its own through the context it was
    // made on; a loss before that is done hands the lost context's instance to the next device
    // while that thread may still be waiting on it.
    constexpr int kLosses = 6;
    ::testing::internal::CaptureStderr();
    run_with([&](unsigned long window) {
        ASSERT_TRUE(wait_until([&] { return seen.frames > 3; }));
        for (int loss = 1; loss <= kLosses; ++loss) {
            // Unlike the previous test, this loop waits only for each create and not for frames,
            // so the next loss can come while the rebuilt overlay is still compiling.
            std::raise(SIGUSR1);
            ASSERT_TRUE(wait_until([&] { return seen.creates == loss + 1; })) << "rebuild " << loss;
        }
        const int frames = seen.frames;
        ASSERT_TRUE(wait_until([&] { return seen.frames > frames + 3; })) << "frames after the last rebuild";
        EXPECT_EQ(centre_colour(window, shot), (std::array<uint8_t, 3>{255, 128, 0})) << "still drawing";
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    // No message containing "GPU error" may appear on stderr.
    EXPECT_EQ(err.find("GPU error"), std::string::npos) << err;
    EXPECT_EQ(seen.instances, 1);
}

}  // namespace
}  // namespace orvane
