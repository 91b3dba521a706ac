// The pace of a host that draws by itself (the screen saver, the wallpaper): its frame cap and the
// machine's power saving, followed from the power watcher's thread, with one statistics line as a
// power pause starts and one as it ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "orvane/app/args.h"
#include "orvane/frame/frame_pacer.h"
#include "orvane/system/power.h"

namespace orvane {

struct PowerPacing {
    std::optional<double> cap;
    PowerPolicy policy = PowerPolicy::Slow;
    std::unique_ptr<PowerWatch> watch;  // absent with --on-battery run
    PowerState state;
    FramePacer pacer;
    std::chrono::steady_clock::time_point paused_at;
};

// The cap (none: uncapped) and `--on-battery`'s policy, with the watcher started unless it is run.
PowerPacing start_power_pacing(const Args& args, std::optional<double> cap);

// Takes the watcher's latest state: true when it changed (the pace, and the note the statistics
// lines carry, follow). With `stats`, a pause's start and end each print one line.
bool follow_power(PowerPacing& pacing, bool stats);

// Nothing is drawn while the machine's power saving pauses the host.
bool power_paused(const PowerPacing& pacing);
// What each statistics line says of the power saving ("slowed: on battery"); empty otherwise.
std::string power_stats_note(const PowerPacing& pacing);

}  // namespace orvane
