// Hops of the sound analysis: Hann window, FFT, smoothed magnitudes on the dB scale, band sums and
// the spectral flux of the unsmoothed levels against an adaptive threshold.
#include "orvane/audio/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

// Onsets: the hop's flux beats the mean of the last kFluxHops (about a fifth of a second at
// 48 kHz) times kFluxFactor plus kFluxFloor, and none came in the last kRefractory seconds.
constexpr uint32_t kFluxHops = 20;
constexpr float kFluxFactor = 1.6f;
constexpr float kFluxFloor = 0.02f;
constexpr double kRefractory = 0.1;

struct Band {
    float low;
    float high;
};
constexpr Band kBass{20, 250};
constexpr Band kMids{250, 4000};
constexpr Band kHighs{4000, 16000};

uint32_t usable_fft_size(uint32_t asked) {
    uint32_t size = 256;
    while (size * 2 <= std::min<uint32_t>(asked, 32768)) size *= 2;
    return size;
}

float to_level(float magnitude, const AnalysisSettings& s) {
    if (!(magnitude > 0)) return 0;
    const float db = 20.0f * std::log10(magnitude);
    return std::clamp((db - s.min_db) / (s.max_db - s.min_db), 0.0f, 1.0f);
}

// The band's energy as the level of the root of its summed power.
float band_level(const AudioAnalyser& a, Band band) {
    const float bin_hz = static_cast<float>(a.settings.sample_rate) / static_cast<float>(a.fft.size);
    const auto first = static_cast<size_t>(std::max(1.0f, std::ceil(band.low / bin_hz)));
    const size_t end = std::min(a.smoothed.size(), static_cast<size_t>(std::ceil(band.high / bin_hz)));
    float power = 0;
    for (size_t k = first; k < end; ++k) power += a.smoothed[k] * a.smoothed[k];
    return to_level(std::sqrt(power), a.settings);
}

void analyse_hop(AudioAnalyser& a) {
    const AnalysisSettings& s = a.settings;
    const uint32_t n = a.fft.size;
    for (uint32_t i = 0; i < n; ++i) a.block[i] = a.history[i] * a.window[i];
    fft_real(a.fft, a.block, a.bins);
    // Amplitudes: a full-scale sine reads 1 in its bin.
    const float scale = 4.0f / static_cast<float>(n);
    float flux = 0;
    for (uint32_t k = 0; k < n / 2; ++k) {
        // The plain root: std::abs guards against overflow, which the samples in -1..1 never reach.
        const float magnitude = std::sqrt(std::norm(a.bins[k])) * scale;
        a.smoothed[k] = s.smoothing * a.smoothed[k] + (1.0f - s.smoothing) * magnitude;
        a.frame.spectrum[k] = to_level(a.smoothed[k], s);
        const float level = to_level(magnitude, s);
        flux += std::max(0.0f, level - a.previous_level[k]);
        a.previous_level[k] = level;
    }
    flux /= static_cast<float>(n / 2);
    a.frame.bass = band_level(a, kBass);
    a.frame.mids = band_level(a, kMids);
    a.frame.highs = band_level(a, kHighs);

    float mean = 0;
    for (float f : a.recent_flux) mean += f;
    mean /= static_cast<float>(a.recent_flux.size());
    const float threshold = mean * kFluxFactor + kFluxFloor;
    a.recent_flux[a.flux_next] = flux;
    a.flux_next = (a.flux_next + 1) % kFluxHops;
    const double time = static_cast<double>(a.samples) / s.sample_rate;
    if (flux > threshold && time - a.last_onset >= kRefractory) {
        a.last_onset = time;
        a.frame.onset = true;
        a.frame.onset_strength = std::max(a.frame.onset_strength, flux / threshold - 1.0f);
        a.frame.onsets.push_back(time);
    }
}

}  // namespace

AudioAnalyser make_audio_analyser(const AnalysisSettings& settings) {
    AudioAnalyser a{.settings = settings};
    const uint32_t n = usable_fft_size(settings.fft_size);
    a.settings.fft_size = n;
    if (!(a.settings.sample_rate > 0)) a.settings.sample_rate = 48000;
    if (!(a.settings.max_db > a.settings.min_db)) {
        a.settings.max_db = -30.0f;
        a.settings.min_db = -100.0f;
    }
    a.settings.smoothing = std::isfinite(settings.smoothing) ? std::clamp(settings.smoothing, 0.0f, 0.99f) : 0.8f;
    a.hop = n / 4;
    a.fft = make_fft(n);
    a.window.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        a.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    }
    a.history.assign(n, 0.0f);
    a.block.assign(n, 0.0f);
    a.bins.assign(n / 2, {});
    a.smoothed.assign(n / 2, 0.0f);
    a.previous_level.assign(n / 2, 0.0f);
    a.recent_flux.assign(kFluxHops, 0.0f);
    a.frame.spectrum.assign(n / 2, 0.0f);
    a.frame.onsets.reserve(64);
    return a;
}

void begin_audio_frame(AudioAnalyser& analyser) {
    analyser.frame.onset = false;
    analyser.frame.onset_strength = 0;
    analyser.frame.onsets.resize(0);
}

void analyse_samples(AudioAnalyser& a, std::span<const float> samples) {
    const uint32_t n = a.fft.size;
    while (!samples.empty()) {
        const size_t take = std::min<size_t>(samples.size(), a.hop - a.pending);
        // The history slides by what arrives; the newest samples sit at its end.
        std::copy(a.history.begin() + static_cast<std::ptrdiff_t>(take), a.history.end(), a.history.begin());
        std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take),
                  a.history.begin() + static_cast<std::ptrdiff_t>(n - take));
        samples = samples.subspan(take);
        a.pending += static_cast<uint32_t>(take);
        a.samples += take;
        if (a.pending == a.hop) {
            a.pending = 0;
            analyse_hop(a);
        }
    }
    a.frame.time = static_cast<double>(a.samples) / a.settings.sample_rate;
}

}  // namespace orvane
