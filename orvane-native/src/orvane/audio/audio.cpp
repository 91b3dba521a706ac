// The audio facility's settings and the output rate asked of ALSA's default device.
#include "orvane/audio/audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
// Used when the device cannot be opened, in headless mode, and as the target rate when the device
// allows a range.
constexpr uint32_t kFallbackRate = 48000;

// ALSA prints its own complaints (no card, no config) to stderr; they are not ours to show.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

// Opens the device non-blocking, so a busy device makes the open fail at once and the result falls
// back to 48000 Hz instead of waiting.
uint32_t query_default_sample_rate() {
    // The silent handler is installed process-wide and stays after this returns.
    snd_lib_error_set_handler(quiet_alsa_errors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return kFallbackRate;
    uint32_t rate = kFallbackRate;
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) == 0) {
        if (snd_pcm_hw_params_any(pcm, params) >= 0) {
            unsigned int exact = 0;
            int dir = 0;
            // On the untouched configuration space, the rate query succeeds only when a single
            // rate remains.
            if (snd_pcm_hw_params_get_rate(params, &exact, &dir) >= 0 && exact > 0) {
                rate = exact;  // the device has one fixed rate
            } else {
                unsigned int near = kFallbackRate;
                // With a range, the device's rate closest to 48000 is taken; for example, a device
                // offering 44100 to 192000 Hz gives 48000.
                if (snd_pcm_hw_params_set_rate_near(pcm, params, &near, &dir) >= 0 && near > 0) rate = near;
            }
        }
        snd_pcm_hw_params_free(params);
    }
    // No stream stays open: the device is closed right after the query.
    snd_pcm_close(pcm);
    return rate;
}

AudioFacility::AudioFacility(const AudioSettings& settings, bool headless) : settings_(settings) {
    // NaN would pass through std::clamp unchanged, so a non-finite volume is replaced first; then
    // 1.5 becomes 1.0 and -0.2 becomes 0.0.
    if (!std::isfinite(settings_.volume)) settings_.volume = 0.8f;
    settings_.volume = std::clamp(settings_.volume, 0.0f, 1.0f);
    enabled_ = settings.enabled && !headless;
    sample_rate_ = headless ? kFallbackRate : query_default_sample_rate();
}

void AudioFacility::set_track(std::vector<float> mono, uint32_t rate) {
    // Each track gets a fresh analyser, so smoothing, flux history and the sample count restart at
    // zero. The fft_size is capped before the narrowing cast so a huge value cannot wrap.
    analyser_ = make_audio_analyser({.sample_rate = rate,
                                     .fft_size = static_cast<uint32_t>(std::min<uint64_t>(settings_.fft_size, 32768)),
                                     .max_db = settings_.spectrum_range[0],
                                     .min_db = settings_.spectrum_range[1],
                                     .smoothing = settings_.smoothing});
    track_ = std::move(mono);
    // The silence is one hop long, so after the track ends the loop in step feeds it hop by hop.
    silence_.assign(analyser_.hop, 0.0f);
    has_track_ = true;
}

void AudioFacility::step(double time) {
    if (!has_track_) return;
    begin_audio_frame(analyser_);
    const double rate = analyser_.settings.sample_rate;
    // The target sample count, for example time 0.5 s at 48000 Hz gives 24000. A negative time
    // gives 0. A time earlier than what was already analysed makes the loop below do nothing: the
    // analysis never rewinds.
    const auto until = static_cast<uint64_t>(std::max(0.0, std::floor(time * rate)));
    while (analyser_.samples < until) {
        const uint64_t at = analyser_.samples;
        const uint64_t count = until - at;
        if (at < track_.size()) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(count, track_.size() - at));
            analyse_samples(analyser_, std::span(track_).subspan(static_cast<size_t>(at), take));
        } else {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(count, silence_.size()));
            analyse_samples(analyser_, std::span(silence_).first(take));
        }
    }
    // Overrides the time analyse_samples derived from the sample count with the host's exact time.
    analyser_.frame.time = time;
}

}  // namespace orvane
