// A frame cap: when the next frame is due, so a host can sleep until then instead of drawing as
// fast as it can. Every host keeps one; without a cap every frame is due at once.
#pragma once

#include <chrono>
#include <optional>

#include "orvane/app/arg_values.h"
#include "orvane/system/power.h"

namespace orvane {

struct FramePacer {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::duration> interval;  // none: uncapped
    std::optional<Clock::time_point> due;     // the next frame's time; none before the first
};

// The cap `--max-fps` asks for: none for 0, a negative, infinite or unparsable rate.
std::optional<double> frame_cap_from(ArgList args);
// A pacer for `rate` frames a second (none: uncapped).
FramePacer frame_pacer(std::optional<double> rate);
// Frames a second the pacer allows; none when uncapped.
std::optional<double> pacer_rate(const FramePacer& pacer);

// How long until the next frame is due; zero when it is due now or nothing caps it.
FramePacer::Clock::duration time_until_due(const FramePacer& pacer, FramePacer::Clock::time_point now);
// A frame starts at `now`: the next is due one interval after this one was due, so the rate holds
// on average; after a pause or a frame slower than the interval it counts from now instead of
// rushing to catch up.
void frame_started(FramePacer& pacer, FramePacer::Clock::time_point now);
// Sleeps until the next frame is due (a host with nothing else to wait on).
void sleep_until_due(const FramePacer& pacer);

// `--on-battery`'s policy.
PowerPolicy power_policy_from(ArgList args);
// The rate to pace at: the cap, halved while the machine saves power under the slow policy (the
// display's rate halved when uncapped, 30 when that rate is unknown).
std::optional<double> paced_rate(std::optional<double> cap, std::optional<float> display_rate, const PowerState& power,
                                 PowerPolicy policy);
// Whether the machine's power saving pauses the host.
bool power_pauses(const PowerState& power, PowerPolicy policy);
// A new rate keeps the beat: the next frame stays due when it was.
void change_rate(FramePacer& pacer, std::optional<double> rate);

}  // namespace orvane
