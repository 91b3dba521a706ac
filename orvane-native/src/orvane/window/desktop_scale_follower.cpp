// The X11 window's desktop scale, chosen once and followed through the X server's settings.
#include "orvane/window/desktop_scale_follower.h"

#include "orvane/core/fatal.h"

namespace orvane {

namespace {

void read_server(DesktopScaleFollower& follower) {
    const ScaleSources found = follower.watch->sources();
    follower.sources.resources = found.resources;
    follower.sources.xsettings = found.xsettings;
}

}  // namespace

DesktopScaleFollower follow_desktop_scale(const Args& args) {
    DesktopScaleFollower follower;
    if (args.scale_given) follower.sources.command_line = args.scale;
    if (args.environment.gdk_scale) follower.sources.gdk_scale = *args.environment.gdk_scale;
    follower.watch = X11ScaleWatch::connect();
    if (follower.watch) read_server(follower);
    const ScaleChoice choice = choose_desktop_scale(follower.sources);
    if (!choice.problem.empty()) diagnostic(choice.problem);
    follower.chosen = choice.chosen;
    // Only the X server's settings change while running, and only they need watching.
    if (follower.chosen.source == ScaleSource::CommandLine || follower.chosen.source == ScaleSource::GdkScale) {
        follower.watch.reset();
    }
    return follower;
}

bool desktop_scale_changed(DesktopScaleFollower& follower) {
    if (!follower.watch) return false;
    read_server(follower);
    const ScaleChoice choice = choose_desktop_scale(follower.sources);
    const bool changed = choice.chosen.scale != follower.chosen.scale;
    if (changed && !choice.problem.empty()) diagnostic(choice.problem);
    follower.chosen = choice.chosen;
    return changed;
}

}  // namespace orvane
