// A plain X11 window a test makes for a screen saver to draw into, as a daemon or a settings
// dialog would, and reading pixels of the screen from the outside.
#pragma once

#include <filesystem>
#include <string>

#include "support/window_hue.h"

namespace test_support {

class ForeignWindow {
public:
    // Opens its own connection to DISPLAY and maps a black window of this size at (x, y), the top
    // left unless told.
    ForeignWindow(int width, int height, int x = 0, int y = 0);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool ok() const { return id != 0; }
    // "0x..." as a settings dialog passes it.
    std::string hex_id() const;
    void resize(int width, int height);
    // Destroys the window now (the screen saver drawing into it should end by itself).
    void destroy();

    unsigned long id = 0;

private:
    void* display_ = nullptr;
};

// The mean colour of the rectangle (x, y, w, h) of a screenshot of window `window` (the root
// window when 0); zeros when the shot can't be taken or read.
Hue region_hue(unsigned long window, const std::filesystem::path& shot, int x, int y, int w, int h);

// Pixels of that rectangle whose three channels all exceed `level`: text and logos of the
// interface are near white, the scenes are not.
int near_white_pixels(const std::filesystem::path& shot, int x, int y, int w, int h, int level);

}  // namespace test_support
