// Following the power state for the hosts that draw by themselves.
#include "orvane/frame/power_pacing.h"

#include <cstdio>

namespace orvane {

// Builds the pacing from the cap and the policy parsed from the raw arguments. Only a policy other
// than Run starts a PowerWatch, on the environment's power-supply directory or the sysfs default,
// so under Run `watch` stays null and follow_power returns false on every call.
PowerPacing start_power_pacing(const Args& args, std::optional<double> cap) {
    PowerPacing pacing;
    pacing.cap = cap;
    pacing.pacer = frame_pacer(cap);
    pacing.policy = power_policy_from(args.raw);
    if (pacing.policy != PowerPolicy::Run) {
        pacing.watch = std::make_unique<PowerWatch>(
            args.environment.power_supply_dir.value_or("/sys/class/power_supply"), nullptr);
    }
    return pacing;
}

bool follow_power(PowerPacing& pacing, bool stats) {
    // Comparing with the state last taken means the pacer's rate changes only on a real
    // transition, not on every poll.
    if (!pacing.watch || pacing.watch->state() == pacing.state) return false;
    // Read before `state` is overwritten, since power_paused looks at `pacing.state`.
    const bool was_paused = power_paused(pacing);
    pacing.state = pacing.watch->state();
    change_rate(pacing.pacer, paced_rate(pacing.cap, std::nullopt, pacing.state, pacing.policy));
    const bool paused = power_paused(pacing);
    const auto now = std::chrono::steady_clock::now();
    // Set only on entering a pause, so the resume line measures the whole pause: paused at 10 s
    // and resumed at 42.5 s prints "after 32.5 s paused".
    if (paused && !was_paused) pacing.paused_at = now;
    if (stats && paused != was_paused) {
        if (paused) {
            std::fprintf(stderr, "[stats] %s\n", power_note(pacing.state, pacing.policy).c_str());
        } else {
            std::fprintf(stderr, "[stats] running again after %.1f s paused\n",
                         std::chrono::duration<double>(now - pacing.paused_at).count());
        }
        std::fflush(stderr);
    }
    return true;
}

bool power_paused(const PowerPacing& pacing) { return power_pauses(pacing.state, pacing.policy); }

std::string power_stats_note(const PowerPacing& pacing) {
    // Empty while paused; follow_power's pause line already printed the same power_note text.
    return power_paused(pacing) ? "" : power_note(pacing.state, pacing.policy);
}

}  // namespace orvane
