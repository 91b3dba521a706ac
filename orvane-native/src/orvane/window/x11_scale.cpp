// Reading RESOURCE_MANAGER and the XSETTINGS selection owner's settings with Xlib, and watching
// their PropertyNotify events (and the owner's coming and going) on a thread.
#include "orvane/window/x11_scale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>

#include "orvane/core/fatal.h"

namespace orvane {

namespace {

// Xlib's error handler is the process's; errors on the watch's own connection (an XSETTINGS owner
// window gone between two requests) are expected and dropped, every other goes on to the handler
// that was there before (the window library's).
std::atomic<Display*> g_watch_display{nullptr};
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
    if (display == g_watch_display.load()) return 0;
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

// A property's bytes (8-bit format), empty when the window or the property is absent.
std::optional<std::string> read_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 1 MiB (the length counts 32-bit units); real settings are a few kilobytes.
    const int status =
        XGetWindowProperty(display, window, property, 0, 256 * 1024, False, AnyPropertyType, &type, &format, &items,
                           &after, &data);
    std::optional<std::string> bytes;
    if (status == Success && type != None && format == 8 && data != nullptr) {
        bytes = std::string(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    return bytes;
}

}  // namespace

struct X11ScaleWatch::Connection {
    Display* display = nullptr;
    Window root = None;
    Atom xsettings_selection = None;  // _XSETTINGS_S<screen>
    Atom xsettings_property = None;   // _XSETTINGS_SETTINGS
    Atom manager = None;              // MANAGER, announced on the root when a selection gets an owner
    Window owner = None;              // the XSETTINGS owner watched, None without one

    ~Connection() {
        if (display == nullptr) return;
        g_watch_display.store(nullptr);
        XCloseDisplay(display);
    }

    // Finds the XSETTINGS owner and asks for its property and destruction events.
    void follow_owner() {
        XGrabServer(display);
        owner = XGetSelectionOwner(display, xsettings_selection);
        if (owner != None) XSelectInput(display, owner, PropertyChangeMask | StructureNotifyMask);
        XUngrabServer(display);
        XFlush(display);
    }

    ScaleSources read() {
        ScaleSources sources;
        sources.resources = read_property(display, root, XA_RESOURCE_MANAGER);
        if (owner != None) {
            if (std::optional<std::string> blob = read_property(display, owner, xsettings_property)) {
                sources.xsettings = parse_xsettings(*blob);
            }
        }
        return sources;
    }
};

std::unique_ptr<X11ScaleWatch> X11ScaleWatch::connect() {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) return nullptr;
    Display* display = connection->display;
    g_watch_display.store(display);
    if (g_previous_handler == nullptr) g_previous_handler = XSetErrorHandler(on_x_error);
    const int screen = DefaultScreen(display);
    connection->root = RootWindow(display, screen);
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
    connection->xsettings_selection = XInternAtom(display, selection.c_str(), False);
    connection->xsettings_property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    connection->manager = XInternAtom(display, "MANAGER", False);
    // Resource changes arrive as property events on the root, a new XSETTINGS owner as a MANAGER
    // client message sent to the root with the structure mask.
    XSelectInput(display, connection->root, PropertyChangeMask | StructureNotifyMask);
    connection->follow_owner();
    auto watch = std::unique_ptr<X11ScaleWatch>(new X11ScaleWatch(std::move(connection)));
    watch->latest_ = watch->connection_->read();
    return watch;
}

X11ScaleWatch::X11ScaleWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11ScaleWatch::~X11ScaleWatch() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (write(stop_fd_, &one, sizeof one) != sizeof one) diagnostic("the desktop scale watcher didn't stop");
        thread_.join();
    }
    if (stop_fd_ >= 0) close(stop_fd_);
}

ScaleSources X11ScaleWatch::sources() {
    std::lock_guard lock(mutex_);
    return latest_;
}

void X11ScaleWatch::start(std::function<void()> changed) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ < 0) {
        diagnostic("the desktop scale isn't watched: no event descriptor");
        return;
    }
    try {
        thread_ = std::thread([this, changed = std::move(changed)] {
            pthread_setname_np(pthread_self(), "orvane-scale");
            watch(changed);
        });
    } catch (const std::system_error& error) {
        diagnostic(std::string("the desktop scale isn't watched: ") + error.what());
    }
}

void X11ScaleWatch::watch(const std::function<void()>& changed) {
    Connection& c = *connection_;
    pollfd fds[2] = {{.fd = ConnectionNumber(c.display), .events = POLLIN}, {.fd = stop_fd_, .events = POLLIN}};
    while (true) {
        // Xlib may already hold events read while answering a request.
        if (XPending(c.display) == 0 && poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        bool dirty = false;
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == PropertyNotify) {
                const XPropertyEvent& p = event.xproperty;
                dirty |= (p.window == c.root && p.atom == XA_RESOURCE_MANAGER) ||
                         (p.window == c.owner && p.atom == c.xsettings_property);
            } else if (event.type == ClientMessage && event.xclient.message_type == c.manager &&
                       static_cast<Atom>(event.xclient.data.l[1]) == c.xsettings_selection) {
                c.follow_owner();
                dirty = true;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == c.owner) {
                c.follow_owner();
                dirty = true;
            }
        }
        if (!dirty) continue;
        ScaleSources now = c.read();
        {
            std::lock_guard lock(mutex_);
            latest_ = std::move(now);
        }
        changed();
    }
}

}  // namespace orvane
