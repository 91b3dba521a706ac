// The framework's entry: environment and command line first, then a join of film parts, the
// monitor list, the screen-saver host, the wallpaper host, the windowed runner or headless mode.
// The environment is read here once and handed down as values.
#include <cstdio>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/core/fatal.h"
#include "orvane/headless/headless.h"
#include "orvane/film/join.h"
#include "orvane/monitors/desktop_monitors.h"
#include "orvane/system/environment.h"
#include "orvane/run/run.h"
#include "orvane/saver/saver_host.h"
#include "orvane/wallpaper/wallpaper_host.h"
#include "orvane/window/runner.h"

namespace orvane {

namespace {

// One line a monitor on standard output; status 1 with one line when there is no server to ask.
int print_monitors(bool wayland_session) {
    const Result<std::vector<Monitor>> monitors = desktop_monitors(wayland_session);
    if (!monitors) {
        diagnostic(monitors.error());
        return 1;
    }
    for (const Monitor& monitor : monitors.value()) std::printf("%s\n", monitor_line(monitor).c_str());
    return 0;
}

}  // namespace

int run(AppDescriptor descriptor, AppFactory create, int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    Environment environment = read_environment();
    Args args = parse_args(std::move(arguments), environment.stats ? environment.stats->c_str() : nullptr);
    descriptor.gpu.backend = environment.gpu_backend;
    args.environment = std::move(environment);
    if (!args.usage_error) args.usage_error = split_refusal(args, descriptor.pick_options);
    if (args.usage_error) {
        diagnostic(*args.usage_error);
        return 2;
    }
    // A join only copies files: no GPU, no display.
    if (const auto* join = std::get_if<JoinMode>(&args.mode)) return join_films(*join);
    // A listing needs the display server alone.
    if (args.list_monitors) return print_monitors(args.environment.wayland_display.has_value());
    apply_to_descriptor(args, descriptor.present_mode, descriptor.max_frame_latency);

    if (is_screen_saver(args)) {
        run_saver(descriptor, args, create);
    } else if (is_wallpaper(args)) {
        run_wallpaper(descriptor, args, create);
    } else if (!is_headless(args)) {
        run_windowed(descriptor, args, create);
    } else {
        run_headless(descriptor, args, create);
    }
    return 0;
}

}  // namespace orvane
