// The framework's entry: command line first, then the windowed runner or headless mode.
#include <cstdlib>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/core/fatal.h"
#include "orvane/headless/headless.h"
#include "orvane/run/run.h"
#include "orvane/saver/saver_host.h"
#include "orvane/window/runner.h"

namespace orvane {

int run(AppDescriptor descriptor, AppFactory create, int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    Args args = parse_args(std::move(arguments), std::getenv("ORVANE_STATS"));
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
