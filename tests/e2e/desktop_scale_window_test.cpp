// The window follows the desktop's scale on X11: Xft.dpi in the root window's resources, GDK_SCALE,
// an XSETTINGS manager, --scale over all of them, either setting rewritten while it runs, and the
// screen's bounds. Seen from outside: the window's size in pixels, the current scene's underline
// (its width grows with the scale), and the statistics line naming the source.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvane/core/format.h"
#include "orvane/images/image_decode.h"
#include "support/display.h"
#include "support/process.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::output_of;
using test_support::slurp;

// The client size xdotool reports ("  Geometry: 2880x1800"), empty when it can't.
std::string geometry(unsigned long window) {
    const std::string text = output_of("xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    const size_t at = text.find("Geometry: ");
    if (at == std::string::npos) return "";
    return text.substr(at + 10, text.find('\n', at) - at - 10);
}

std::string wait_for_geometry(unsigned long window, const std::string& wanted) {
    std::string now;
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
        now = geometry(window);
        if (now == wanted) break;
        std::this_thread::sleep_for(100ms);
    }
    return now;
}

// What a shot shows of the overlay, in pixels of near-white ink: the current scene's underline
// (the lowest row of bright ink in the lower left quarter) and the contact link (the top right).
// Text stretched from a smaller target is grey, not white.
struct OverlayInk {
    int underline = 0;
    int contact = 0;
};

OverlayInk overlay_ink(const orvane::RgbaImage& image) {
    auto bright = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
    };
    OverlayInk ink;
    for (uint32_t y = image.height; y-- > image.height * 3 / 4 && ink.underline == 0;) {
        for (uint32_t x = 0; x < image.width / 2; ++x) ink.underline += bright(x, y);
    }
    for (uint32_t y = 0; y < image.height / 10; ++y) {
        for (uint32_t x = image.width * 2 / 3; x < image.width; ++x) ink.contact += bright(x, y);
    }
    return ink;
}

// Shoots the window until its underline is `wanted` pixels wide (within 2) twice in a row, at most
// 60 s; the last ink seen.
OverlayInk wait_for_underline(unsigned long window, const fs::path& shot, int wanted) {
    OverlayInk ink;
    int in_a_row = 0;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        std::system(("import -window " + std::to_string(window) + " '" + shot.string() + "' 2>/dev/null").c_str());
        orvane::Result<orvane::RgbaImage> image = orvane::decode_image_file(shot);
        ink = image.ok() ? overlay_ink(image.value()) : OverlayInk{};
        in_a_row = std::abs(ink.underline - wanted) <= 2 ? in_a_row + 1 : 0;
        if (in_a_row == 2) break;
        std::this_thread::sleep_for(200ms);
    }
    return ink;
}

bool wait_for_text(const fs::path& file, const std::string& text) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        if (slurp(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

void set_resources(const std::string& resources) {
    std::system("xrdb -remove 2>/dev/null");
    if (!resources.empty()) std::system(("printf '" + resources + "\\n' | xrdb -merge 2>/dev/null").c_str());
}

// The underline of the first scene's name at scale 1, in a 1440-unit-wide window, and the least
// near-white ink of the contact link at scale 1 (a sharp one has about 220 such pixels, one
// stretched from half the size none).
constexpr int kUnderline = 37;
constexpr int kContactInk = 150;

TEST(DesktopScaleWindow, TheWindowAndItsOverlayFollowEachScaleSource) {
    // A screen that holds a 1440 x 900 window at 200 %.
    test_support::PrivateDisplay display(3200, 2000);
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    if (std::system("command -v xrdb >/dev/null && command -v xsettingsd >/dev/null") != 0) {
        GTEST_SKIP() << "xrdb and xsettingsd are needed";
    }
    const fs::path dir = fs::temp_directory_path() / ("squelm-desktop-scale-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Case {
        const char* what;
        std::string resources;   // merged into the root window's resources
        const char* gdk_scale;   // GDK_SCALE, or none
        std::string xsettings;   // the XSETTINGS manager's configuration, or none
        std::vector<std::string> options;
        std::string size;
        float scale;
        std::string source;
        bool measure_underline;
    };
    const Case cases[] = {
        {"Xft.dpi 96", "Xft.dpi: 96", nullptr, "", {}, "1440x900", 1, "Xft.dpi", true},
        {"Xft.dpi 144", "Xft.dpi: 144", nullptr, "", {}, "2160x1350", 1.5, "Xft.dpi", false},
        {"Xft.dpi 192", "Xft.dpi: 192", nullptr, "", {}, "2880x1800", 2, "Xft.dpi", true},
        {"GDK_SCALE alone", "", "2", "", {}, "2880x1800", 2, "GDK_SCALE", true},
        {"XSETTINGS alone", "", nullptr, "Xft/DPI 196608", {}, "2880x1800", 2, "XSETTINGS Xft/DPI", false},
        {"XSETTINGS at 96 dpi", "", nullptr, "Xft/DPI 98304", {}, "1440x900", 1, "XSETTINGS Xft/DPI", false},
        {"--scale over the desktop", "Xft.dpi: 192", "2", "", {"--scale", "1.5"}, "2160x1350", 1.5, "--scale", false},
        {"nothing set", "", nullptr, "", {}, "1440x900", 1, "no desktop setting", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path err = dir / "stderr.txt";
        const fs::path shot = dir / "shot.png";
        set_resources(c.resources);
        pid_t manager = -1;
        if (!c.xsettings.empty()) {
            std::ofstream(dir / "xsettingsd.conf") << c.xsettings << "\n";
            manager = test_support::spawn({"/usr/bin/env", "xsettingsd", "-c", (dir / "xsettingsd.conf").string()},
                                          "/dev/null", (dir / "xsettingsd.txt").string());
            ASSERT_TRUE(wait_for_text(dir / "xsettingsd.txt", "Took ownership of selection"))
                << slurp(dir / "xsettingsd.txt");
        }
        if (c.gdk_scale) setenv("GDK_SCALE", c.gdk_scale, 1);
        std::vector<std::string> argv{SQUELM_BINARY, "--reduced-motion", "--stats"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        pid_t pid = test_support::spawn(argv, "/dev/null", err.string());
        unsetenv("GDK_SCALE");
        ASSERT_GT(pid, 0);
        const unsigned long window = test_support::wait_for_window(pid);
        ASSERT_NE(window, 0u) << slurp(err);

        EXPECT_EQ(wait_for_geometry(window, c.size), c.size);
        ASSERT_TRUE(wait_for_text(err, "[stats] ")) << slurp(err);
        EXPECT_NE(slurp(err).find("desktop scale " + orvane::format_shortest(c.scale) + " from " + c.source + "\n"),
                  std::string::npos)
            << slurp(err);
        if (c.measure_underline) {
            const int wanted = static_cast<int>(std::lround(kUnderline * c.scale));
            const OverlayInk ink = wait_for_underline(window, shot, wanted);
            EXPECT_NEAR(ink.underline, wanted, 2);
            EXPECT_GE(ink.contact, kContactInk * c.scale * c.scale) << "the contact link drawn at the window's size";
        }
        if (c.size == "1440x900" && c.source == "Xft.dpi") {
            // Rewritten while it runs, the resources take the window to 200 % in place.
            set_resources("Xft.dpi: 192");
            EXPECT_EQ(wait_for_geometry(window, "2880x1800"), "2880x1800");
            EXPECT_TRUE(wait_for_text(err, "[stats] desktop scale 2 from Xft.dpi\n")) << slurp(err);
            EXPECT_NEAR(wait_for_underline(window, shot, 2 * kUnderline).underline, 2 * kUnderline, 2);
        }

        if (manager > 0 && c.size == "1440x900") {
            // The manager's settings changed while it runs (it rereads its file on SIGHUP): the
            // window follows them to 200 % in place, as it follows rewritten resources.
            std::ofstream(dir / "xsettingsd.conf") << "Xft/DPI 196608\n";
            kill(manager, SIGHUP);
            EXPECT_EQ(wait_for_geometry(window, "2880x1800"), "2880x1800");
            EXPECT_TRUE(wait_for_text(err, "[stats] desktop scale 2 from XSETTINGS Xft/DPI\n")) << slurp(err);
        }

        EXPECT_TRUE(test_support::send_close(window));
        EXPECT_EQ(test_support::wait_for_exit(pid), 0) << slurp(err);
        test_support::stop_process(manager);
        EXPECT_EQ(slurp(err).find("GPU error"), std::string::npos) << slurp(err);
    }
    set_resources("");
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(DesktopScaleWindow, AScaledWindowLargerThanTheScreenIsFittedInEachDirection) {
    // 1440 x 900 units at 200 % on screens too low, too narrow, or both, with nothing on them that
    // takes room (the usable area is the screen).
    struct Case {
        int screen_width, screen_height;
        std::string size;
    };
    const Case cases[] = {
        {3200, 1200, "2880x1200"},
        {2400, 2000, "2400x1800"},
        {2000, 1000, "2000x1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        test_support::PrivateDisplay display(c.screen_width, c.screen_height);
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;
        const fs::path err = fs::temp_directory_path() / ("squelm-fitted-" + std::to_string(::getpid()) + ".txt");
        setenv("GDK_SCALE", "2", 1);
        pid_t pid = test_support::spawn({SQUELM_BINARY, "--reduced-motion"}, "/dev/null", err.string());
        unsetenv("GDK_SCALE");
        ASSERT_GT(pid, 0);
        const unsigned long window = test_support::wait_for_window(pid);
        ASSERT_NE(window, 0u) << slurp(err);
        EXPECT_EQ(wait_for_geometry(window, c.size), c.size);
        EXPECT_TRUE(test_support::send_close(window));
        EXPECT_EQ(test_support::wait_for_exit(pid), 0) << slurp(err);
        std::error_code ignored;
        fs::remove(err, ignored);
    }
}

}  // namespace
