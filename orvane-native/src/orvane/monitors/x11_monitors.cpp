// RandR's monitor list read into monitor records. A monitor named by `xrandr --setmonitor ... none`
// shows no output; its outputs' names are the names a user sees in `xrandr` otherwise.
#include "orvane/monitors/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace orvane {

namespace {

// RandR must be present and at version 1.5 or later for the monitor list. event_base is filled in
// along the way, and watch_monitor_changes needs it.
bool has_monitors(Display* display, int* event_base) {
    int error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, event_base, &error_base)) return false;
    if (!XRRQueryVersion(display, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

// Copies the atom's name and frees Xlib's buffer. A failed lookup gives an empty name.
std::string atom_name(Display* display, Atom atom) {
    char* text = XGetAtomName(display, atom);
    if (text == nullptr) return {};
    std::string name(text);
    XFree(text);
    return name;
}

}  // namespace

// Works on the caller's connection and neither opens nor closes it.
Result<std::vector<Monitor>> x11_monitors(void* handle) {
    auto* display = static_cast<Display*>(handle);
    int event_base = 0;
    if (!has_monitors(display, &event_base)) return fail("the X server has no RandR 1.5 monitor list");
    const Window root = DefaultRootWindow(display);
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* infos = XRRGetMonitors(display, root, True, &count);
    // Used only to look up output names. When it comes back null, every monitor's outputs list
    // stays empty.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    std::vector<Monitor> monitors;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = infos[i];
        // A negative width or height clamps to 0.
        Monitor monitor{.name = atom_name(display, info.name),
                        .x = info.x,
                        .y = info.y,
                        .width = static_cast<uint32_t>(std::max(info.width, 0)),
                        .height = static_cast<uint32_t>(std::max(info.height, 0)),
                        .primary = info.primary != 0};
        // A monitor set with "none" has no outputs and keeps an empty list.
        for (int k = 0; k < info.noutput && resources != nullptr; ++k) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, info.outputs[k])) {
                // The name is built from nameLen rather than read up to a terminating zero.
                monitor.outputs.emplace_back(output->name, static_cast<size_t>(output->nameLen));
                XRRFreeOutputInfo(output);
            }
        }
        monitors.push_back(std::move(monitor));
    }
    // Both lists are freed only after the loop, because every output lookup needs the resources.
    if (resources != nullptr) XRRFreeScreenResources(resources);
    if (infos != nullptr) XRRFreeMonitors(infos);
    return monitors;
}

Result<std::vector<Monitor>> x11_monitors() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        // Names the display Xlib tried, or "(unset)" when Xlib reports none.
        return fail(std::string("no X server answered on DISPLAY ") + (name != nullptr && *name ? name : "(unset)"));
    }
    Result<std::vector<Monitor>> monitors = x11_monitors(display);
    XCloseDisplay(display);
    return monitors;
}

// RandR's event codes are offsets from the base returned here; the caller keeps it for
// is_monitor_change.
Result<int> watch_monitor_changes(void* handle) {
    auto* display = static_cast<Display*>(handle);
    int event_base = 0;
    if (!has_monitors(display, &event_base)) return fail("the X server has no RandR 1.5 monitor list");
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
    return event_base;
}

bool is_monitor_change(void* handle, int event_base) {
    auto* event = static_cast<XEvent*>(handle);
    // A screen change first updates Xlib's cached screen size. RRNotify covers the output and CRTC
    // sub-events.
    if (event->type == event_base + RRScreenChangeNotify) {
        XRRUpdateConfiguration(event);
        return true;
    }
    return event->type == event_base + RRNotify;
}

}  // namespace orvane
