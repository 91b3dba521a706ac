// X11 calls for window tests, kept out of the test files because Xlib's macros clash with ordinary names.
#pragma once

namespace test_support {

// Sends what a window manager's close button sends (WM_DELETE_WINDOW) to an X window.
bool send_close(unsigned long window);

}  // namespace test_support
