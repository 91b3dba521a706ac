// The windows' properties follow the EWMH: a desktop-typed window is one the window manager keeps
// under every other, undecorated and on every workspace; the states say the same to managers that
// read only those. The empty input shape lets clicks through to whatever is behind (the root, or a
// file manager's desktop).
#include "orvane/wallpaper/desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "orvane/core/fatal.h"
#include "orvane/monitors/x11_monitors.h"

namespace orvane {

namespace {

std::atomic<bool> g_window_gone{false};

int on_x_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) g_window_gone.store(true);
    return 0;
}

// The X server went: the session is over, and the wallpaper with it.
int on_x_io_error(Display*) {
    diagnostic("the X server closed the connection");
    std::_Exit(0);
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

void set_cardinal(Display* display, Window window, const char* name, unsigned long value) {
    XChangeProperty(display, window, atom(display, name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

void set_atoms(Display* display, Window window, const char* name, std::initializer_list<const char*> values) {
    std::vector<Atom> atoms;
    for (const char* value : values) atoms.push_back(atom(display, value));
    XChangeProperty(display, window, atom(display, name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// No clicks: an empty input region on `window`.
void take_no_clicks(Display* display, Window window) {
    const XserverRegion empty = XFixesCreateRegion(display, nullptr, 0);
    XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, empty);
    XFixesDestroyRegion(display, empty);
}

// A window manager that frames even desktop windows (Openbox does) gives the frame a full input
// shape, which would take the clicks our window lets through: the frame gets an empty one too,
// again whenever the manager may have reset it (a new frame, a new size).
void frame_takes_no_clicks(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    if (children != nullptr) XFree(children);
    if (parent != 0 && parent != root) take_no_clicks(display, parent);
}

// Where the manager must put it and what size it must keep: the monitor's, exactly.
void set_size_hints(Display* display, Window window, const Monitor& monitor) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize;
    hints.x = monitor.x;
    hints.y = monitor.y;
    hints.width = hints.min_width = hints.max_width = static_cast<int>(std::max(monitor.width, 1u));
    hints.height = hints.min_height = hints.max_height = static_cast<int>(std::max(monitor.height, 1u));
    XSetWMNormalHints(display, window, &hints);
}

}  // namespace

DesktopWindows::~DesktopWindows() {
    auto* display = static_cast<Display*>(display_);
    for (uint64_t window : windows_) XDestroyWindow(display, window);
    XCloseDisplay(display);
}

Result<std::unique_ptr<DesktopWindows>> DesktopWindows::connect() {
    // The GPU's presentation may talk on this connection from its own threads.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        return fail(std::string("no X server answered on DISPLAY ") + (name != nullptr && *name ? name : "(unset)"));
    }
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
    const Result<int> events = watch_monitor_changes(display);
    if (!events) {
        XCloseDisplay(display);
        return fail(events.error());
    }
    return std::unique_ptr<DesktopWindows>(new DesktopWindows(display, events.value()));
}

Result<std::vector<Monitor>> DesktopWindows::monitors() { return x11_monitors(display_); }

uint64_t DesktopWindows::create(const Monitor& monitor, const WindowNaming& naming) {
    auto* display = static_cast<Display*>(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), monitor.x, monitor.y,
                                        std::max(monitor.width, 1u), std::max(monitor.height, 1u), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    windows_.push_back(window);

    // WM_NAME, WM_CLASS, WM_CLIENT_MACHINE and the hints in one call; the machine from gethostname.
    std::string instance = naming.class_name;
    std::transform(instance.begin(), instance.end(), instance.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    XClassHint class_hint{instance.data(), const_cast<char*>(naming.class_name.c_str())};
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = False;  // no keyboard focus
    wm_hints.initial_state = NormalState;
    char* title = const_cast<char*>(naming.title.c_str());
    XTextProperty name{};
    XStringListToTextProperty(&title, 1, &name);
    XSetWMProperties(display, window, &name, &name, nullptr, 0, nullptr, &wm_hints, &class_hint);
    if (name.value != nullptr) XFree(name.value);
    XChangeProperty(display, window, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(naming.title.data()), static_cast<int>(naming.title.size()));
    set_size_hints(display, window, monitor);

    set_atoms(display, window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    set_atoms(display, window, "_NET_WM_STATE",
              {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    set_cardinal(display, window, "_NET_WM_DESKTOP", 0xFFFFFFFFul);
    set_cardinal(display, window, "_NET_WM_PID", static_cast<unsigned long>(getpid()));

    take_no_clicks(display, window);

    XMapWindow(display, window);
    XFlush(display);
    return window;
}

uint64_t DesktopWindows::create_hidden() {
    auto* display = static_cast<Display*>(display_);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    windows_.push_back(window);
    XFlush(display);
    return window;
}

void DesktopWindows::place(uint64_t window, const Monitor& monitor) {
    auto* display = static_cast<Display*>(display_);
    set_size_hints(display, window, monitor);
    XMoveResizeWindow(display, window, monitor.x, monitor.y, std::max(monitor.width, 1u), std::max(monitor.height, 1u));
    XFlush(display);
}

void DesktopWindows::destroy(uint64_t window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    XDestroyWindow(static_cast<Display*>(display_), window);
    XFlush(static_cast<Display*>(display_));
}

SurfaceSource DesktopWindows::surface_source(uint64_t window) const { return SurfaceSource{display_, window}; }

DesktopNews DesktopWindows::poll() {
    auto* display = static_cast<Display*>(display_);
    DesktopNews news;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (is_monitor_change(&event, randr_events_)) news.monitors_changed = true;
        const Window about = event.type == ReparentNotify    ? event.xreparent.window
                             : event.type == ConfigureNotify ? event.xconfigure.window
                                                             : 0;
        if (about != 0 && std::find(windows_.begin(), windows_.end(), about) != windows_.end()) {
            frame_takes_no_clicks(display, about);
        }
        if (event.type == DestroyNotify &&
            std::find(windows_.begin(), windows_.end(), event.xdestroywindow.window) != windows_.end()) {
            news.window_gone = true;
        }
    }
    if (g_window_gone.exchange(false)) news.window_gone = true;
    return news;
}

std::optional<std::array<int32_t, 2>> DesktopWindows::pointer() {
    auto* display = static_cast<Display*>(display_);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask)) {
        return std::nullopt;
    }
    return std::array<int32_t, 2>{root_x, root_y};
}

}  // namespace orvane
