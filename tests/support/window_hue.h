// Reading a window's colour from the outside (ImageMagick's `import`), for window tests that tell
// the scenes apart by hue, and driving the pointer and keys with xdotool.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace test_support {

struct Hue {
    double r = 0, g = 0, b = 0;
};

// The mean colour of the whole window; zeros when the shot can't be taken or read.
Hue window_hue(unsigned long window, const std::filesystem::path& shot);

bool is_violet(const Hue& hue);
bool is_teal(const Hue& hue);
std::string describe(const Hue& hue);

// Runs `xdotool ARGUMENTS`, output discarded.
void xdo(const std::string& arguments);

// Polls the window until its hue satisfies `settled` twice in a row (a wipe is over), at most 30 s.
template <typename Settled>
Hue wait_for_hue(unsigned long window, const std::filesystem::path& shot, Settled settled) {
    Hue hue;
    int in_a_row = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < end;) {
        hue = window_hue(window, shot);
        in_a_row = settled(hue) ? in_a_row + 1 : 0;
        if (in_a_row == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return hue;
}

}  // namespace test_support
