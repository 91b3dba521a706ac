// Xlib calls for window tests: the window manager's close request, input shapes, clicks.
#include "support/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <thread>

namespace test_support {

// Opens its own connection to the default display and closes it again; false only when no display
// can be opened.
bool send_close(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the payload longs: l[0] names the protocol, WM_DELETE_WINDOW, and l[1] its
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Flushed so the request leaves before the connection closes.
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

int input_shape_rectangles(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return -1;
    int event_base = 0, error_base = 0;
    // Stays -1 when the XShape extension is absent, which the header promises as "can't be read".
    int count = -1;
    if (XShapeQueryExtension(display, &event_base, &error_base)) {
        int ordering = 0;
        // The array is Xlib's to allocate; only `count` is kept, so it is freed at once.
        XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
        if (rectangles != nullptr) XFree(rectangles);
    }
    XCloseDisplay(display);
    return count;
}

ClickRecorder::ClickRecorder(int x, int y, int width, int height, bool behind) {
    Display* display = XOpenDisplay(nullptr);
    // Without a display, display_ stays null and id stays 0, so ok() reports false.
    if (display == nullptr) return;
    display_ = display;
    XSetWindowAttributes attributes{};
    // An override-redirect window is left alone by the window manager, so it can sit below the
    // windows it manages.
    attributes.override_redirect = behind ? True : False;
    // Only button presses are selected, so they are the only events this connection queues for it.
    attributes.event_mask = ButtonPressMask;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    id = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    // Where the test put it: a window manager places a window without this hint where it likes.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, id, &hints);
    XMapWindow(display, id);
    if (behind) lower();
    // XSync makes sure the window exists, is mapped and stacked before the constructor returns.
    XSync(display, False);
}

ClickRecorder::~ClickRecorder() {
    // Closing the connection also destroys the window it created.
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void ClickRecorder::lower() {
    auto* display = static_cast<Display*>(display_);
    XLowerWindow(display, id);
    XSync(display, False);
}

// Drains every queued event, returning on the first ButtonPress and discarding the rest; the
// do-while checks at least once even for 0 ms, then every 20 ms.
bool ClickRecorder::pressed_within(int milliseconds) {
    auto* display = static_cast<Display*>(display_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace test_support
