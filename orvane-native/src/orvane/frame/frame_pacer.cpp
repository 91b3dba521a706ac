// The frame cap's arithmetic and its sleep.
#include "orvane/frame/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "orvane/app/options.h"

namespace orvane {

// Takes the `--max-fps` value and returns none for NaN, either infinity, zero or a negative rate,
// so every caller reads none as uncapped.
std::optional<double> frame_cap_from(ArgList args) {
    const std::optional<double> rate = option_value<double>(args, options::kMaxFps);
    if (!rate || !std::isfinite(*rate) || *rate <= 0) return std::nullopt;
    return rate;
}

FramePacer frame_pacer(std::optional<double> rate) {
    FramePacer pacer;
    // An invalid or absent rate leaves both fields empty, which every function below treats as
    // uncapped.
    if (!rate || !std::isfinite(*rate) || *rate <= 0) return pacer;
    // A rate so low the interval would overflow a day's worth of nanoseconds waits a day.
    const double seconds = std::min(1.0 / *rate, 86400.0);
    // The double seconds are truncated to the clock's ticks: at 60 fps and a nanosecond clock,
    // 1/60 s becomes 16,666,666 ns.
    pacer.interval = std::chrono::duration_cast<FramePacer::Clock::duration>(std::chrono::duration<double>(seconds));
    return pacer;
}

std::optional<double> pacer_rate(const FramePacer& pacer) {
    if (!pacer.interval) return std::nullopt;
    // Inverts the stored interval, so the truncated tick count can come back slightly above the
    // rate asked for.
    return 1.0 / std::chrono::duration<double>(*pacer.interval).count();
}

FramePacer::Clock::duration time_until_due(const FramePacer& pacer, FramePacer::Clock::time_point now) {
    // Uncapped, before the first frame, or once the due time has passed, there is nothing to wait
    // for.
    if (!pacer.interval || !pacer.due || *pacer.due <= now) return FramePacer::Clock::duration::zero();
    return *pacer.due - now;
}

void frame_started(FramePacer& pacer, FramePacer::Clock::time_point now) {
    if (!pacer.interval) return;
    const FramePacer::Clock::duration interval = *pacer.interval;
    // Starting afresh happens only when the frame is a whole interval late. With a 16 ms interval
    // due at 100: now 101 gives 116; now 120 is 20 late and gives 136.
    if (!pacer.due || now - *pacer.due >= interval) {
        pacer.due = now + interval;
    } else {
        pacer.due = *pacer.due + interval;
    }
}

PowerPolicy power_policy_from(ArgList args) {
    return power_policy_from(option_value<std::string_view>(args, options::kOnBattery));
}

std::optional<double> paced_rate(std::optional<double> cap, std::optional<float> display_rate, const PowerState& power,
                                 PowerPolicy policy) {
    // Outside the slow policy or while not saving power, the cap passes through unchanged,
    // including none.
    if (!power.saving() || policy != PowerPolicy::Slow) return cap;
    if (cap) return *cap / 2;
    // An uncapped 144 Hz display paces at 72; a missing, zero or negative display rate gives 30.
    return display_rate && *display_rate > 0 ? *display_rate / 2.0 : 30.0;
}

bool power_pauses(const PowerState& power, PowerPolicy policy) { return power.saving() && policy == PowerPolicy::Pause; }

void change_rate(FramePacer& pacer, std::optional<double> rate) {
    // The old due time is kept before the pacer is rebuilt, because `frame_pacer` returns an empty
    // `due`.
    const std::optional<FramePacer::Clock::time_point> due = pacer.due;
    pacer = frame_pacer(rate);
    // Switching to uncapped drops the due time along with the interval.
    if (pacer.interval) pacer.due = due;
}

void sleep_until_due(const FramePacer& pacer) {
    // Returns at once when uncapped or before the first frame.
    if (pacer.interval && pacer.due) std::this_thread::sleep_until(*pacer.due);
}

}  // namespace orvane
