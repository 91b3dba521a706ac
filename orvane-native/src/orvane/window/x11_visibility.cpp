// The visibility watcher: VisibilityNotify and `_NET_WM_STATE` property changes on the window,
// selected on a connection of its own (each client chooses its own events on any window).
#include "orvane/window/x11_visibility.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "orvane/core/fatal.h"

namespace orvane {

namespace {

// The window may be gone by the time its properties are read (the program closing it): the
// watcher's errors are ignored rather than ending the process, as Xlib's own handler would.
std::atomic<Display*> g_visibility_display{nullptr};
// Set once: a second watcher finds it already filled and doesn't install on_x_error again, which
// would otherwise record on_x_error as its own predecessor.
XErrorHandler g_previous_handler = nullptr;

// Errors on the watcher's own connection return 0 and are dropped; errors on any other display go
// to the handler saved at install, or are dropped when none was saved.
int on_x_error(Display* display, XErrorEvent* event) {
    if (display == g_visibility_display.load()) return 0;
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

}  // namespace

struct X11Visibility::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom wm_state = 0;
    Atom hidden = 0;
    // Set only by VisibilityNotify and false at start, so until the first such event the window
    // counts as seen unless _NET_WM_STATE says hidden.
    bool obscured = false;

    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Reads at most 64 atoms of _NET_WM_STATE (the length counts 32-bit units); a failed read or
    // an absent property counts as not hidden.
    bool state_says_hidden() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, wm_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) != Success ||
            data == nullptr) {
            return false;
        }
        bool found = false;
        // Only a 32-bit atom list is scanned; Xlib hands 32-bit items back as longs, the width of
        // Atom.
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) found |= atoms[i] == hidden;
        }
        XFree(data);
        return found;
    }

    // Hidden outranks Covered: a minimised window that is also fully obscured reports Hidden.
    Unseen judge() const {
        if (state_says_hidden()) return Unseen::Hidden;
        return obscured ? Unseen::Covered : Unseen::No;
    }
};

const char* unseen_reason(Unseen unseen) {
    switch (unseen) {
        case Unseen::Covered: return "covered by other windows";
        case Unseen::Hidden: return "hidden by the window manager";
        case Unseen::No: break;
    }
    return "";
}

std::unique_ptr<X11Visibility> X11Visibility::watch(uint64_t window, std::function<void()> changed) {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) return nullptr;
    g_visibility_display.store(connection->display);
    if (g_previous_handler == nullptr) g_previous_handler = XSetErrorHandler(on_x_error);
    connection->window = static_cast<Window>(window);
    connection->wm_state = XInternAtom(connection->display, "_NET_WM_STATE", False);
    connection->hidden = XInternAtom(connection->display, "_NET_WM_STATE_HIDDEN", False);
    XSelectInput(connection->display, connection->window, VisibilityChangeMask | PropertyChangeMask);
    // XSync sends the event selection to the server now, and any error it causes (a window already
    // gone) reaches on_x_error and is dropped here.
    XSync(connection->display, False);

    auto watcher = std::unique_ptr<X11Visibility>(new X11Visibility(std::move(connection)));
    watcher->stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (watcher->stop_fd_ < 0) {
        diagnostic("the window's visibility isn't watched: no event descriptor");
        // The watcher is destroyed here with no joinable thread and a negative stop_fd_, so its
        // destructor only closes the connection.
        return nullptr;
    }
    try {
        X11Visibility* self = watcher.get();
        // The thread holds a raw pointer; the destructor joins it before connection_ is released,
        // so the pointer stays valid for the thread's whole life.
        watcher->thread_ = std::thread([self, changed = std::move(changed)] {
            pthread_setname_np(pthread_self(), "orvane-visible");
            self->run(changed);
        });
    } catch (const std::system_error& error) {
        diagnostic(std::string("the window's visibility isn't watched: ") + error.what());
        return nullptr;
    }
    return watcher;
}

X11Visibility::X11Visibility(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11Visibility::~X11Visibility() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Writing 1 to the eventfd makes poll report fds[1] ready, and run returns.
        if (write(stop_fd_, &one, sizeof one) != sizeof one) diagnostic("the visibility watcher didn't stop");
        thread_.join();
    }
    if (stop_fd_ >= 0) close(stop_fd_);
}

void X11Visibility::run(const std::function<void()>& changed) {
    Connection& c = *connection_;
    pollfd fds[2] = {{.fd = ConnectionNumber(c.display), .events = POLLIN}, {.fd = stop_fd_, .events = POLLIN}};
    while (true) {
        // Xlib may already hold events read while answering a request.
        if (XPending(c.display) == 0 && poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Any readiness on the stop descriptor ends the loop before further events are drained.
        if (fds[1].revents != 0) return;
        bool dirty = false;
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == VisibilityNotify && event.xvisibility.window == c.window) {
                // Only VisibilityFullyObscured sets obscured; a partly covered window counts as
                // seen.
                c.obscured = event.xvisibility.state == VisibilityFullyObscured;
                dirty = true;
            } else if (event.type == PropertyNotify && event.xproperty.atom == c.wm_state) {
                dirty = true;
            }
        }
        if (!dirty) continue;
        const auto now = static_cast<uint8_t>(c.judge());
        // exchange stores the new value and returns the old, so changed runs only on a real
        // change: a repeated VisibilityNotify leaving Covered as Covered calls nothing.
        if (unseen_.exchange(now, std::memory_order_relaxed) != now) changed();
    }
}

}  // namespace orvane
