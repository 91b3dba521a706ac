// The framework's entry: environment and command line first, then a join of film parts, the
// screen-saver host, the windowed runner or headless mode. The environment is read here once and
// handed down as values.
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/core/fatal.h"
#include "orvane/headless/headless.h"
#include "orvane/film/join.h"
#include "orvane/system/environment.h"
#include "orvane/run/run.h"
#include "orvane/saver/saver_host.h"
#include "orvane/window/runner.h"

namespace orvane {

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
    apply_to_descriptor(args, descriptor.present_mode, descriptor.max_frame_latency);

    if (is_screen_saver(args)) {
        run_saver(descriptor, args, create);
    } else if (!is_headless(args)) {
        run_windowed(descriptor, args, create);
    } else {
        run_headless(descriptor, args, create);
    }
    return 0;
}

}  // namespace orvane
