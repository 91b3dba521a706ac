// The test's own X11 window and region colours through ImageMagick's `import`.
#include "support/foreign_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "orvane/images/image_decode.h"

// Last: Xlib's macros (Status, None, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace test_support {

// When XOpenDisplay fails, display_ stays null and id stays 0. ok() is then false, resize and
// destroy return at once, and the destructor closes nothing.
ForeignWindow::ForeignWindow(int width, int height, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    display_ = display;
    // Border width 0, border pixel 0 and background pixel 0.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
    // Unmanaged: the window manager leaves it where and how large it is.
    XSetWindowAttributes attributes{};
    // override_redirect keeps the window manager from reparenting, moving or resizing the window.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    // XSync waits until the server has handled the map, so the window exists before id is set and
    // before another process looks for it.
    XSync(display, False);
    id = window;
}

ForeignWindow::~ForeignWindow() {
    destroy();
    // The connection is closed after destroy, because destroy still needs it.
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::string ForeignWindow::hex_id() const {
    char text[32];
    // For example, id 4194305 gives "0x400001".
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

void ForeignWindow::resize(int width, int height) {
    if (id == 0) return;
    XResizeWindow(static_cast<Display*>(display_), id, width, height);
    XSync(static_cast<Display*>(display_), False);
}

void ForeignWindow::destroy() {
    if (id == 0) return;
    XDestroyWindow(static_cast<Display*>(display_), id);
    XSync(static_cast<Display*>(display_), False);
    // Clearing id makes a second call do nothing, so the destructor's destroy is harmless after an
    // explicit one.
    id = 0;
}

namespace {

template <typename Each>
bool each_pixel(const std::filesystem::path& shot, int x, int y, int w, int h, Each each) {
    auto image = orvane::decode_image_file(shot);
    if (!image || image->pixels.empty()) return false;
    const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
    // The rectangle is clipped to the image. With x = -10 and w = 30 on a 100-wide image, only
    // columns 0 to 19 are visited.
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j) {
        for (int i = std::max(x, 0); i < std::min(x + w, width); ++i) {
            // Decoded pixels are 4 bytes each, stored row by row; the fourth byte is not passed
            // on.
            const size_t at = 4 * (static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i));
            each(image->pixels[at], image->pixels[at + 1], image->pixels[at + 2]);
        }
    }
    return true;
}

}  // namespace

Hue region_hue(unsigned long window, const std::filesystem::path& shot, int x, int y, int w, int h) {
    const std::string source = window == 0 ? "root" : std::to_string(window);
    // When import fails, the file can't be decoded, each_pixel returns false and no pixel is
    // counted.
    std::system(("import -window " + source + " '" + shot.string() + "' 2>/dev/null").c_str());
    Hue hue;
    double n = 0;
    each_pixel(shot, x, y, w, h, [&](uint8_t r, uint8_t g, uint8_t b) {
        hue.r += r;
        hue.g += g;
        hue.b += b;
        n += 1;
    });
    // n is 0 when the shot is unreadable or the rectangle lies outside it, and the division is
    // skipped, so the zeros are returned.
    if (n > 0) {
        hue.r /= n;
        hue.g /= n;
        hue.b /= n;
    }
    return hue;
}

int near_white_pixels(const std::filesystem::path& shot, int x, int y, int w, int h, int level) {
    int count = 0;
    each_pixel(shot, x, y, w, h, [&](uint8_t r, uint8_t g, uint8_t b) {
        // The test is strict: with level 240 a pixel counts only when every channel is at least
        // 241.
        if (std::min({r, g, b}) > level) ++count;
    });
    return count;
}

}  // namespace test_support
