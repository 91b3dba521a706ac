// The foreign window on the saver's own X connection. X errors arrive asynchronously through one
// process-wide handler: an error about a window that no longer exists marks the window gone, so a
// window destroyed under the saver ends it cleanly instead of through Xlib's default exit.
#include "orvane/output/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>

#include "orvane/core/fatal.h"
#include "orvane/output/window_id.h"

namespace orvane {

namespace {

std::atomic<bool> g_window_gone{false};

int on_x_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) g_window_gone.store(true);
    return 0;
}

// A lost X server ends the screen saver with everything else on that display.
int on_x_io_error(Display*) {
    diagnostic("the X server closed the connection");
    std::_Exit(0);
}

Display* connect() {
    // The GPU's presentation may talk on this connection from its own threads.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display != nullptr) {
        XSetErrorHandler(on_x_error);
        XSetIOErrorHandler(on_x_io_error);
    }
    return display;
}

std::string hex(uint64_t window) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

std::string no_display() {
    const char* name = XDisplayName(nullptr);  // what XOpenDisplay(nullptr) tried
    return std::string("no X server answered on DISPLAY ") + (name != nullptr && *name != '\0' ? name : "(unset)");
}

// The window that plays the root for desktop programs, when the desktop has one.
Window virtual_root(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = root;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == root; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                   &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && items == 1 && data != nullptr) {
                found = *reinterpret_cast<Window*>(data);
            }
            if (data != nullptr) XFree(data);
        }
        if (children != nullptr) XFree(children);
    }
    return found;
}

}  // namespace

ForeignWindow::~ForeignWindow() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

Result<std::unique_ptr<ForeignWindow>> ForeignWindow::watch(void* handle, uint64_t window) {
    auto* display = static_cast<Display*>(handle);
    std::unique_ptr<ForeignWindow> watched(new ForeignWindow(handle, window));
    XWindowAttributes attributes{};
    // Failing here is the answer "no such window"; the error handler's mark is for later.
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return fail("no window has the id " + hex(window) + " on this X server");
    }
    g_window_gone.store(false);
    // Structure events only: the window's input stays with the program that made it.
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    if (g_window_gone.load()) return fail("the window " + hex(window) + " went away at once");
    watched->size_ = {static_cast<uint32_t>(std::max(attributes.width, 1)),
                      static_cast<uint32_t>(std::max(attributes.height, 1))};
    return watched;
}

Result<std::unique_ptr<ForeignWindow>> ForeignWindow::open(uint64_t window) {
    Display* display = connect();
    if (display == nullptr) return fail(no_display());
    return watch(display, window);
}

Result<std::unique_ptr<ForeignWindow>> ForeignWindow::open_root(const char* env_value, bool& unparsable) {
    unparsable = false;
    std::optional<uint64_t> given;
    if (env_value != nullptr && *env_value != '\0') {
        given = parse_window_id(env_value);
        if (!given) {
            unparsable = true;
            return fail(std::string("XSCREENSAVER_WINDOW is not a window id: ") + env_value);
        }
    }
    Display* display = connect();
    if (display == nullptr) return fail(no_display());
    return watch(display, given ? *given : virtual_root(display));
}

SurfaceSource ForeignWindow::surface_source() const { return SurfaceSource{display_, window_}; }

WindowNews ForeignWindow::poll() {
    auto* display = static_cast<Display*>(display_);
    WindowNews news;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) news.gone = true;
        if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
            const std::array<uint32_t, 2> size{static_cast<uint32_t>(std::max(event.xconfigure.width, 1)),
                                               static_cast<uint32_t>(std::max(event.xconfigure.height, 1))};
            if (size != size_) {
                size_ = size;
                news.new_size = size;
            }
        }
    }
    if (g_window_gone.load()) news.gone = true;
    return news;
}

}  // namespace orvane
