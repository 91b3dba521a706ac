// X11 calls for window tests, kept out of the test files because Xlib's macros clash with ordinary
// names: the close request, a window's input shape, and a window that records the clicks it gets.
#pragma once

namespace test_support {

// Sends what a window manager's close button sends (WM_DELETE_WINDOW) to an X window.
bool send_close(unsigned long window);

// The rectangles of `window`'s input shape (XShape): 0 for a window that takes no clicks; -1 when
// it can't be read.
int input_shape_rectangles(unsigned long window);

// A window that records the button presses the X server gives it: an ordinary window the window
// manager manages, or (`behind`) one it doesn't, put at the bottom of the stack, as what lies
// behind the desktop's windows.
class ClickRecorder {
public:
    ClickRecorder(int x, int y, int width, int height, bool behind);
    ~ClickRecorder();
    ClickRecorder(const ClickRecorder&) = delete;
    ClickRecorder& operator=(const ClickRecorder&) = delete;

    bool ok() const { return id != 0; }
    // Puts it under every other window again.
    void lower();
    // Whether a button press reached it, waiting up to `milliseconds`.
    bool pressed_within(int milliseconds);

    unsigned long id = 0;

private:
    void* display_ = nullptr;
};

}  // namespace test_support
