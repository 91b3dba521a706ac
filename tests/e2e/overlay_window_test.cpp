// The overlay in a real window on a private X server: hovering a scene name brightens and
// underlines it, clicking it moves to that scene, and Tab walks the names, then the logo, then the
// contact link, whose Enter starts the desktop opener (a stand-in first on PATH that writes down
// its arguments); a forced device loss keeps all of it, focus included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/images/image_decode.h"
#include "src/navigation/navigation.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/text.h"
#include "support/display.h"
#include "support/process.h"
#include "support/window_hue.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::describe;
using test_support::Hue;
using test_support::xdo;

// A small window keeps software rendering quick; 640 wide is the narrow layout (margin 16, 13 units).
constexpr int kWidth = 640;
constexpr int kHeight = 400;

// Where the line's names stand in the window: the line laid out as the application lays it out.
orvane::TextLayout navigation_layout() {
    std::vector<orvane::Font> fonts;
    orvane::Result<orvane::Font> font = orvane::load_font(orvane::asset("fonts/Inter.ttf"), 400.0f);
    EXPECT_TRUE(font.ok());
    fonts.push_back(std::move(font).value());
    const squelm::Navigation navigation = squelm::create_navigation();
    const squelm::LineMetrics metrics = squelm::line_metrics(kWidth);
    const orvane::TextOptions options{.letter_spacing = -0.2f, .line_height = 22, .size = metrics.text_size};
    return orvane::lay_out(fonts, navigation.spans, options, metrics.max_width);
}

// The window's pixels as RGBA, empty when the shot fails.
orvane::RgbaImage window_shot(unsigned long window, const fs::path& shot) {
    std::system(("import -window " + std::to_string(window) + " '" + shot.string() + "' 2>/dev/null").c_str());
    orvane::Result<orvane::RgbaImage> image = orvane::decode_image_file(shot);
    return image.ok() ? std::move(image).value() : orvane::RgbaImage{};
}

// Near-white pixels (the bright text colour) in a rectangle of the shot.
int bright_pixels(const orvane::RgbaImage& image, float x0, float y0, float x1, float y1) {
    int count = 0;
    for (int y = std::max(0, int(std::floor(y0))); y < std::min(int(image.height), int(std::ceil(y1))); ++y) {
        for (int x = std::max(0, int(std::floor(x0))); x < std::min(int(image.width), int(std::ceil(x1))); ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
        }
    }
    return count;
}

// Polls the window until `done` holds for a shot, at most 30 s; the last shot either way.
template <typename Done>
orvane::RgbaImage wait_for_shot(unsigned long window, const fs::path& shot, Done done) {
    orvane::RgbaImage image;
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
        image = window_shot(window, shot);
        if (!image.pixels.empty() && done(image)) break;
        std::this_thread::sleep_for(250ms);
    }
    return image;
}

// Polls a file until it holds a whole line, at most 30 s.
std::string wait_for_line(const fs::path& path) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
        const std::string text = test_support::slurp(path);
        if (text.find('\n') != std::string::npos) return text;
        std::this_thread::sleep_for(100ms);
    }
    return test_support::slurp(path);
}

TEST(OverlayWindow, NamesHoverAndClickAndTabReachesTheLogoAndTheContactLink) {
    test_support::PrivateDisplay display;
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const fs::path dir = fs::temp_directory_path() / ("squelm-overlay-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path shot = dir / "shot.png";

    // The stand-in opener: one argument per line, appended to a file named after each run.
    const fs::path opened = dir / "opened";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << opened.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--reduced-motion", "--render", "0.5", "--stats"}, "/dev/null",
                                    (dir / "stderr.txt").string());
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_GT(pid, 0);
    unsigned long id = test_support::wait_for_window(pid);
    ASSERT_NE(id, 0u);
    const std::string window = std::to_string(id);
    xdo("windowsize --sync " + window + " " + std::to_string(kWidth) + " " + std::to_string(kHeight));
    xdo("windowactivate --sync " + window);

    const orvane::TextLayout layout = navigation_layout();
    const float line_top = kHeight - 16 - layout.height;
    const orvane::LinkRegion* amber = nullptr;
    for (const orvane::LinkRegion& region : layout.link_regions) {
        if (region.link_id == static_cast<int32_t>(squelm::scene_button(2))) amber = &region;
    }
    ASSERT_NE(amber, nullptr);
    const float x0 = 16 + amber->x;
    const float x1 = x0 + amber->width;
    const float top = line_top + amber->top_y;
    const float underline = top + amber->height - 1;
    auto amber_text = [&](const orvane::RgbaImage& image) { return bright_pixels(image, x0, top, x1, underline - 1); };
    auto amber_underline = [&](const orvane::RgbaImage& image) {
        return bright_pixels(image, x0, underline - 1, x1, underline + 2);
    };

    // Dim until the pointer is on it (once the intro has brought the line in).
    orvane::RgbaImage image = wait_for_shot(id, shot, [&](const orvane::RgbaImage& i) {
        return bright_pixels(i, 16, line_top, 16 + layout.width, kHeight - 16) > 20;
    });
    EXPECT_EQ(amber_text(image), 0) << "dim before hovering";
    EXPECT_EQ(amber_underline(image), 0);

    xdo("mousemove --window " + window + " " + std::to_string(int((x0 + x1) / 2)) + " " +
        std::to_string(int(top + amber->height / 2)));
    image = wait_for_shot(id, shot, [&](const orvane::RgbaImage& i) {
        return amber_underline(i) >= int(amber->width * 0.9f) && amber_text(i) > 20;
    });
    EXPECT_GT(amber_text(image), 20) << "bright while hovered";
    EXPECT_GE(amber_underline(image), int(amber->width * 0.9f)) << "underlined across";

    xdo("click --window " + window + " 1");
    auto is_amber = [](const Hue& h) { return h.r > h.g && h.g > h.b; };
    Hue hue = test_support::wait_for_hue(id, shot, is_amber);
    EXPECT_TRUE(is_amber(hue)) << "Amber " << describe(hue);

    // The click cleared any focus: ten Tabs pass the nine names and land on the logo, one more on
    // the contact link. Each Enter opens what is focused.
    xdo("mousemove --window " + window + " 320 200");
    for (int i = 0; i < 10; ++i) {
        xdo("key --window " + window + " Tab");
        std::this_thread::sleep_for(150ms);
    }
    // The focus ring: a 1-unit outline 7 units outside the logo's 114 x 22 box at the margin.
    auto ring_row = [](const orvane::RgbaImage& i) { return bright_pixels(i, 16, 16 - 7, 16 + 114, 16 - 6); };
    image = wait_for_shot(id, shot, [&](const orvane::RgbaImage& i) { return ring_row(i) >= 100; });
    EXPECT_GE(ring_row(image), 100) << "the focus ring above the logo";
    xdo("key --window " + window + " Return");
    EXPECT_EQ(wait_for_line(opened), "https://zindle.example\n");

    // A forced device loss rebuilds the overlay whole: once frames flow again the card is at full
    // opacity at once, the names are there, and the focus is still on the logo (the next Tab then
    // reaches the contact link rather than the first name).
    const fs::path err = dir / "stderr.txt";
    auto after_rebuild = [&] {
        const std::string text = test_support::slurp(err);
        const size_t rebuilt = text.find("rebuilding the GPU device");
        return rebuilt != std::string::npos && text.find(" frames | cpu ", rebuilt) != std::string::npos;
    };
    ::kill(pid, SIGUSR1);
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end && !after_rebuild();) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(after_rebuild()) << test_support::slurp(err);
    // The first frames after the rebuild may still be in flight on a loaded machine.
    auto names = [&](const orvane::RgbaImage& i) {
        return bright_pixels(i, 16, line_top, 16 + layout.width, kHeight - 16);
    };
    image = wait_for_shot(id, shot, [&](const orvane::RgbaImage& i) { return ring_row(i) >= 100 && names(i) > 20; });
    EXPECT_GE(ring_row(image), 100) << "the focus ring, kept across the rebuild";
    EXPECT_GT(bright_pixels(image, 16, 16, 16 + 114, 16 + 22), 40) << "the logo at full opacity";
    EXPECT_GT(names(image), 20) << "the scene names";
    xdo("key --window " + window + " Tab");
    std::this_thread::sleep_for(150ms);
    xdo("key --window " + window + " Return");
    for (auto end = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < end && test_support::slurp(opened).size() <= 23;) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(test_support::slurp(opened), "https://zindle.example\nmailto:hello@zindle.example\n");

    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(test_support::wait_for_exit(pid), 0);
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
